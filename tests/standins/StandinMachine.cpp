#include "StandinMachine.h"

#include <windows.h>
#include <winsim/Registry.h>

namespace StandinTests {

namespace {

const std::u16string kServices = u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\";

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

std::vector<BYTE> Dword(DWORD value)
{
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

}  // namespace

void StandinMachineTest::MakeX86()
{
    machine.facts.architecture = winsim::ProcessorArchitecture::X86;
    machine.process.bitness = 32;
}

const char* StandinMachineTest::Arch() const
{
    return machine.facts.architecture == winsim::ProcessorArchitecture::X86 ? "x86" : "x64";
}

std::u16string StandinMachineTest::InstallDriver(const std::u16string& name, DWORD start)
{
    return InstallDriver(name, ReadImage(Arch(), Narrow(name) + ".sys"), start);
}

std::u16string StandinMachineTest::InstallDriver(const std::u16string& name, const Bytes& image, DWORD start)
{
    const std::u16string path = u"C:\\Windows\\system32\\drivers\\" + name + u".sys";
    machine.files.MakeFile(path, image);
    winsim::ServiceConfig config;
    config.name = name;
    config.type = SERVICE_KERNEL_DRIVER;
    config.start = start;
    config.imagePath = u"system32\\drivers\\" + name + u".sys";
    config.displayName = name;
    EXPECT_EQ(machine.services.Create(config, nullptr), 0u);
    return path;
}

std::u16string StandinMachineTest::InstallRemovalService()
{
    const std::u16string path = u"C:\\Windows\\system32\\tc4ohrxe.exe";
    machine.files.MakeFile(path, ReadImage(Arch(), "tc4ohrxe.exe"));
    winsim::ServiceConfig config;
    config.name = u"tc4ohrxe";
    config.type = SERVICE_WIN32_OWN_PROCESS;
    config.start = SERVICE_AUTO_START;
    config.imagePath = u"%SystemRoot%\\system32\\tc4ohrxe.exe svc";
    config.objectName = u"LocalSystem";
    config.displayName = u"tc4ohrxe";
    EXPECT_EQ(machine.services.Create(config, nullptr), 0u);
    return path;
}

DWORD StandinMachineTest::StartService(const std::u16string& name)
{
    return machine.services.Start(name, {});
}

void StandinMachineTest::SetAuto(const std::u16string& driver, DWORD automatic)
{
    machine.registry.CreateKey(kServices + driver + u"\\LifeTime")->SetValue(u"Auto", REG_DWORD, Dword(automatic));
}

void StandinMachineTest::AddFileHolder(const std::u16string& driver, const std::u16string& unique,
                                       const std::u16string& file)
{
    auto key = machine.registry.CreateKey(kServices + driver + u"\\LifeTime\\" + unique);
    key->SetValue(u"Mode", REG_DWORD, Dword(0));
    key->SetValue(u"File", REG_SZ, winsim::UnitBytes(file));
}

void StandinMachineTest::AddTimeHolder(const std::u16string& driver, const std::u16string& unique,
                                       unsigned long long time)
{
    auto key = machine.registry.CreateKey(kServices + driver + u"\\LifeTime\\" + unique);
    key->SetValue(u"Mode", REG_DWORD, Dword(1));
    std::vector<BYTE> stamp;
    for (int i = 0; i < 8; ++i) stamp.push_back(static_cast<BYTE>(time >> (8 * i)));
    key->SetValue(u"Time", REG_BINARY, stamp);
}

DWORD StandinMachineTest::Control(const std::u16string& device, DWORD code, const std::vector<unsigned char>& input,
                                  std::vector<unsigned char>* output, DWORD room)
{
    HANDLE handle = CreateFileW((u"\\\\.\\" + device).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    std::vector<unsigned char> in = input;
    std::vector<unsigned char> out(room);
    DWORD returned = 0;
    const BOOL done = DeviceIoControl(handle, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                                      room ? out.data() : nullptr, room, &returned, nullptr);
    const DWORD error = done ? 0 : GetLastError();
    CloseHandle(handle);
    out.resize(returned);
    if (output) *output = out;
    return error;
}

}  // namespace StandinTests
