// The programs that the simulated process started: their program models by
// image file name, and the process and thread objects that the handles of
// CreateProcessW refer to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <winsim/KernelHandleTable.h>
#include <winsim/ProgramModels.h>
#include <winsim/types.h>

namespace winsim {

// A started program; it ends at a tick of the virtual clock.
class ChildProcess : public KernelObject {
public:
    ChildProcess(DWORD id, std::u16string imagePath, std::uint64_t startTick, ProgramExit exit);

    DWORD Id() const { return m_id; }
    const std::u16string& ImagePath() const { return m_imagePath; }
    bool EndsByItself() const { return m_exit.milliseconds != ProgramExit::kNever; }
    bool HasEnded(std::uint64_t tick) const { return EndsByItself() && tick >= EndTick(); }
    std::uint64_t EndTick() const { return m_startTick + m_exit.milliseconds; }
    DWORD ExitCode() const { return m_exit.exitCode; }

private:
    DWORD m_id;
    std::u16string m_imagePath;
    std::uint64_t m_startTick;
    ProgramExit m_exit;
};

// The primary thread: it ends with its process.
class ChildThread : public KernelObject {
public:
    ChildThread(DWORD id, std::shared_ptr<ChildProcess> process) : m_id(id), m_process(std::move(process)) {}
    DWORD Id() const { return m_id; }
    const std::shared_ptr<ChildProcess>& Process() const { return m_process; }

private:
    DWORD m_id;
    std::shared_ptr<ChildProcess> m_process;
};

class ProcessTable {
public:
    // Replaces the model for that file name (compared without case).
    void SetProgramModel(const std::u16string& imageFileName, ProgramModelFactory factory);
    // Null when no model is set: such a program ends at once with exit code 0.
    std::shared_ptr<ProgramModel> ModelFor(const ProgramStart& start) const;

    // Process and thread ids: multiples of 4, never reused within a boot.
    DWORD NextId();

private:
    std::map<std::u16string, ProgramModelFactory> m_models;  // by upper-cased file name
    DWORD m_nextId = 0x1000;
};

}  // namespace winsim
