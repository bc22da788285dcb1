// What a program started with CreateProcessW does: winsim runs no code of
// the program's own, so a program model stands in for it, picked by the
// image's file name (ProcessTable::SetProgramModel).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

class Machine;

// The program being started, as its model sees it.
struct ProgramStart {
    Machine* machine;
    std::u16string imagePath;    // full Win32 path of the image
    std::u16string commandLine;  // as the program would read it
    // The arguments after the program name, split the C runtime's way.
    std::vector<std::u16string> arguments;
    std::u16string currentDirectory;
};

// How the program ends: its exit code, and how long it runs on the virtual
// clock (kNever: it does not end by itself).
struct ProgramExit {
    static constexpr std::uint64_t kNever = ~0ull;
    DWORD exitCode = 0;
    std::uint64_t milliseconds = 0;
};

class ProgramModel {
public:
    virtual ~ProgramModel();
    // The program runs: what it does to the machine happens here, at once;
    // the process counts as running until its time is up.
    virtual ProgramExit Run(const ProgramStart& start) = 0;
};

using ProgramModelFactory = std::function<std::shared_ptr<ProgramModel>(const ProgramStart& start)>;

// A model that does nothing and ends as set: for tests.
class FixedProgram : public ProgramModel {
public:
    explicit FixedProgram(ProgramExit result) : m_result(result) {}
    ProgramExit Run(const ProgramStart& start) override;

    std::vector<ProgramStart> runs;  // every start, in order

private:
    ProgramExit m_result;
};

}  // namespace winsim
