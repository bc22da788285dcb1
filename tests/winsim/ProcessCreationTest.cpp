// CreateProcessW, WaitForSingleObject, GetExitCodeProcess and closing process
// handles: where a program is found, which images start, what the program
// model sees, time on the virtual clock, and the record of every start.
#include <windows.h>

#include <winsim/ProgramModels.h>

#include "support/PeBuilder.h"
#include "support/TestMachine.h"

namespace {

using TestSupport::PeBuilder;

std::vector<uint8_t> Program(uint16_t machineType = PeBuilder::MachineI386,
                             uint16_t subsystem = PeBuilder::SubsystemWindowsCui)
{
    PeBuilder builder(machineType == PeBuilder::MachineAmd64 ? PeBuilder::Format::Pe32Plus : PeBuilder::Format::Pe32);
    builder.SetMachine(machineType).SetSubsystem(subsystem);
    builder.AddSection({".text", PeBuilder::SectionCode, std::vector<uint8_t>(16, 0xC3)});
    return builder.Bytes();
}

class ProcessCreationTest : public MachineTest {
protected:
    // A program model that answers `exit` and keeps what it was given.
    std::shared_ptr<winsim::FixedProgram> Model(const std::u16string& file, winsim::ProgramExit exit = {})
    {
        auto model = std::make_shared<winsim::FixedProgram>(exit);
        machine.processes.SetProgramModel(file, [model](const winsim::ProgramStart&) { return model; });
        return model;
    }

    // CreateProcessW with a writable copy of the line; the last error on failure.
    DWORD Start(const std::u16string& line, PROCESS_INFORMATION* info = nullptr, const char16_t* folder = nullptr,
                const char16_t* application = nullptr)
    {
        std::u16string buffer = line;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION local = {};
        PROCESS_INFORMATION* out = info ? info : &local;
        if (!CreateProcessW(application, line.empty() ? nullptr : &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                            folder, &startup, out)) {
            return GetLastError();
        }
        if (!info) {
            CloseHandle(local.hThread);
            CloseHandle(local.hProcess);
        }
        return 0;
    }
};

TEST_F(ProcessCreationTest, RunsTheModelAndHandsOutHandlesThatCloseOnce)
{
    machine.files.MakeFile(u"C:\\Windows\\system32\\tool.exe", Program());
    auto model = Model(u"TOOL.EXE", {7, 0});
    PROCESS_INFORMATION info = {};
    ASSERT_EQ(Start(u"\"C:\\Windows\\system32\\tool.exe\" can-remove-now \"two words\"", &info), 0u);

    ASSERT_EQ(model->runs.size(), 1u);
    EXPECT_EQ(model->runs[0].imagePath, u"C:\\Windows\\system32\\tool.exe");
    EXPECT_EQ(model->runs[0].arguments, (std::vector<std::u16string>{u"can-remove-now", u"two words"}));
    EXPECT_EQ(model->runs[0].currentDirectory, u"C:\\");
    EXPECT_NE(info.dwProcessId, info.dwThreadId);

    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 7u);
    // Only a process handle has an exit code.
    EXPECT_FALSE(GetExitCodeProcess(info.hThread, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_FALSE(CloseHandle(info.hProcess));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_FAILED);

    ASSERT_EQ(Records().processes.size(), 1u);
    const winsim::ProcessRecord& record = Records().processes[0];
    EXPECT_EQ(record.image, u"C:\\Windows\\system32\\tool.exe");
    EXPECT_EQ(record.commandLine, u"\"C:\\Windows\\system32\\tool.exe\" can-remove-now \"two words\"");
    EXPECT_EQ(record.processId, info.dwProcessId);
    EXPECT_EQ(record.exitCode, 7u);
}

TEST_F(ProcessCreationTest, ARunningProgramTakesItsTimeOnTheVirtualClock)
{
    machine.files.MakeFile(u"C:\\slow.exe", Program());
    Model(u"slow.exe", {3, 5000});
    PROCESS_INFORMATION info = {};
    ASSERT_EQ(Start(u"C:\\slow.exe", &info), 0u);
    const std::uint64_t start = machine.clock.TickCount();

    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(machine.clock.TickCount(), start + 1000);
    // The thread ends with its process; a wait stops at the end, not at the time-out.
    EXPECT_EQ(WaitForSingleObject(info.hThread, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(machine.clock.TickCount(), start + 5000);
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 3u);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

TEST_F(ProcessCreationTest, ABareNameIsSearchedForInWindowsOrder)
{
    // The image that started, or nothing.
    auto found = [&](const std::u16string& line) {
        return Start(line) == 0 ? machine.records.processes.back().image : std::u16string();
    };
    machine.process.environment.Set(u"PATH", u"D:\\missing;C:\\tools");
    machine.process.currentDirectory = u"C:\\work\\";
    // Each folder placed in turn wins over those searched after it: PATH, the
    // Windows folder, the system folder, the current folder, the program's own.
    for (const char16_t* folder : {u"C:\\tools", u"C:\\Windows", u"C:\\Windows\\system32", u"C:\\work",
                                   u"C:\\Program Files\\Quillmarsh"}) {
        const std::u16string image = std::u16string(folder) + u"\\onpath.exe";
        machine.files.MakeFile(image, Program());
        EXPECT_EQ(found(u"onpath arg"), image);
        EXPECT_EQ(found(u"onpath.exe"), image);
    }

    // Unquoted, each blank may end the path: the shortest prefix that names a file.
    machine.files.MakeFile(u"C:\\Program Files\\Quillmarsh\\my tool.exe", Program());
    EXPECT_EQ(found(u"C:\\Program Files\\Quillmarsh\\my tool.exe -x"), u"C:\\Program Files\\Quillmarsh\\my tool.exe");
    EXPECT_EQ(Start(u"nowhere"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Start(u"\"C:\\no\\such\\tool.exe\""), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // ".exe" is added to a name without extension; a folder cannot start.
    EXPECT_EQ(Start(u"\"C:\\Windows\""), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    machine.files.MakeDirectory(u"C:\\folder.exe");
    EXPECT_EQ(Start(u"C:\\folder.exe"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // An application name is taken as it is, without ".exe".
    EXPECT_EQ(Start(u"x", nullptr, nullptr, u"C:\\tools\\onpath"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Start(u"x", nullptr, nullptr, u"C:\\tools\\onpath.exe"), 0u);
    EXPECT_EQ(machine.records.processes.back().commandLine, u"x");
}

TEST_F(ProcessCreationTest, ASystemProgramOfA32BitProcessComesFromSysWow64)
{
    machine.process.bitness = 32;
    machine.files.MakeFile(u"C:\\Windows\\system32\\tc4ohrxe.exe", Program(PeBuilder::MachineAmd64));
    machine.files.MakeFile(u"C:\\Windows\\SysWOW64\\tc4ohrxe.exe", Program());
    ASSERT_EQ(Start(u"\"C:\\Windows\\system32\\tc4ohrxe.exe\" can-remove-now"), 0u);
    EXPECT_EQ(Records().processes.back().image, u"C:\\Windows\\SysWOW64\\tc4ohrxe.exe");

    PVOID old = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    ASSERT_EQ(Start(u"\"C:\\Windows\\system32\\tc4ohrxe.exe\" can-remove-now"), 0u);
    EXPECT_EQ(Records().processes.back().image, u"C:\\Windows\\system32\\tc4ohrxe.exe");
}

TEST_F(ProcessCreationTest, OnlyWin32ProgramsForThisMachineStart)
{
    machine.files.MakeFile(u"C:\\text.exe", std::string("MZ but no program"));
    machine.files.MakeFile(u"C:\\driver.exe", Program(PeBuilder::MachineAmd64, PeBuilder::SubsystemNative));
    machine.files.MakeFile(u"C:\\x64.exe", Program(PeBuilder::MachineAmd64, PeBuilder::SubsystemWindowsGui));
    EXPECT_EQ(Start(u"C:\\text.exe"), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(Start(u"C:\\driver.exe"), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(Start(u"C:\\x64.exe"), 0u);
    machine.facts.architecture = winsim::ProcessorArchitecture::X86;
    EXPECT_EQ(Start(u"C:\\x64.exe"), static_cast<DWORD>(ERROR_EXE_MACHINE_TYPE_MISMATCH));
    // Refused starts leave no record.
    EXPECT_EQ(Records().processes.size(), 1u);
}

TEST_F(ProcessCreationTest, ProgramsWithoutAModelEndAtOnceWithZero)
{
    machine.files.MakeFile(u"C:\\plain.exe", Program());
    machine.files.MakeDirectory(u"C:\\work");
    PROCESS_INFORMATION info = {};
    ASSERT_EQ(Start(u"C:\\plain.exe", &info, u"C:\\work"), 0u);
    DWORD code = 99;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(Records().processes.back().currentDirectory, u"C:\\work\\");
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(Start(u"C:\\plain.exe", nullptr, u"C:\\nowhere"), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(Start(u"C:\\plain.exe", nullptr, u"C:\\plain.exe"), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(ProcessCreationTest, ArgumentsAreSplitTheCRuntimeWay)
{
    machine.files.MakeFile(u"C:\\args.exe", Program());
    auto model = Model(u"args.exe");
    ASSERT_EQ(Start(u"C:\\args.exe a \"b c\" d\\\"e \"f\\\\\" g\\\\h \"in \"\"quotes\"\"\""), 0u);
    ASSERT_EQ(model->runs.size(), 1u);
    EXPECT_EQ(model->runs[0].arguments,
              (std::vector<std::u16string>{u"a", u"b c", u"d\"e", u"f\\", u"g\\\\h", u"in \"quotes\""}));
}

TEST_F(ProcessCreationTest, WaitsRefuseHandlesThatAreNoProcess)
{
    machine.files.MakeFile(u"C:\\file.txt", std::string("x"));
    HANDLE file = CreateFileW(u"C:\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(file, &code));
    CloseHandle(file);
}

}  // namespace
