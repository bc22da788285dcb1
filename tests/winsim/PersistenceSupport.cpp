#include "PersistenceSupport.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <winsim/Registry.h>
#include <winsim/errors.h>
#include <winsim/fileapi.h>
#include <winsim/winreg.h>

namespace fs = std::filesystem;

namespace PersistenceTests {

void WriteHostFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadHostFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = OverlayTests::ScratchDirectory::Read(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string FolderOf(const OverlayTests::ScratchDirectory& scratch)
{
    return fs::path(scratch.Path("x")).parent_path().string();
}

std::vector<BYTE> Utf16(const std::u16string& text)
{
    return winsim::UnitBytes(text);
}

void FurnishMachine(winsim::Machine& machine)
{
    using namespace winsim;
    machine.facts.architecture = ProcessorArchitecture::X86;
    machine.facts.majorVersion = 5;
    machine.facts.minorVersion = 1;
    machine.facts.buildNumber = 2600;
    machine.facts.isAdministrator = false;
    machine.facts.ApplyVersionDefaults();
    machine.facts.SetFunctionLacking("SetupDiGetClassDevsW");

    machine.process.bitness = 32;
    machine.process.SetModulePath(u"D:\\Setup files\\qmdrvinst.exe");
    machine.process.currentDirectory = u"D:\\Setup files\\";
    machine.process.debuggerAttached = true;
    machine.process.environment.Set(u"Odd", u" two\nlines \"quoted\" \\ and \u00e9\u4e2d ");
    machine.process.environment.Remove(u"TEMP");

    machine.clock.Advance(123456);
    machine.clock.SetSystemTime(132223104000000000ull + 1234567ull);

    machine.faults.FailOnCall("RegOpenKeyExW", 3, ERROR_ACCESS_DENIED);
    machine.faults.FailFromCall("StartServiceW", 2, 0xE0000004u);
    machine.faults.CrashOnCall("MoveFileExW", 2, winsim::FaultKind::PowerLoss);
    machine.records.messageBoxes.push_back(MessageBoxRecord{u"Line one\r\nLine \"two\"", u"Quillmarsh", 0x30});
    machine.records.debugBreaks = 2;
    machine.records.processes.push_back(ProcessRecord{u"C:\\Windows\\system32\\qmremove.exe",
                                                      u"\"C:\\Windows\\system32\\qmremove.exe\" -can-remove-now",
                                                      u"C:\\", 0x08000000, 0x1004, 250, 1});

    Volume& removable = machine.files.AddDrive(u'D', DriveType::Removable);
    removable.label = u"SETUP DISK";
    machine.files.AddDrive(u'E', DriveType::CdRom);
    machine.files.AddDrive(u'F', DriveType::NoRootDir);
    machine.files.AddShare(u"server", u"data", u'Z');
    machine.files.AddShare(u"backup", u"old");
    machine.files.DefineDosDevice(u"S:", u"\\??\\C:\\Windows");

    FileNode& driver = machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\qmsync.sys", std::string("MZ\0\x90", 4));
    driver.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    driver.creationTime = 130000000000000001ull;
    driver.lastAccessTime = 131000000000000002ull;
    driver.lastWriteTime = 132000000000000003ull;
    machine.files.LockImage(u"C:\\Windows\\system32\\drivers\\qmsync.sys");
    FileNode& sparse = machine.files.MakeFile(u"D:\\Setup files\\big.bin", std::string("head"));
    sparse.size = 5000000000ull;
    machine.files.MakeFile(u"D:\\Setup files\\qmdrvinst.exe", std::string("MZ"));
    machine.files.MakeFile(u"D:\\Setup files\\\u00dcn\u00efcode = name #1.txt", std::string());
    machine.files.MakeDirectory(u"D:\\Setup files\\empty folder");
    machine.files.MakeFile(u"\\\\server\\data\\shared.txt", std::string("on the share"));
    machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\old.sys", std::string("old"));
    machine.files.SchedulePendingOperation(
        PendingFileOperation{u"C:\\Windows\\system32\\drivers\\old.sys", u"", false});
    machine.files.SchedulePendingOperation(PendingFileOperation{
        u"C:\\Windows\\system32\\drivers\\qmsync.new", u"C:\\Windows\\system32\\drivers\\qmsync.sys", true});

    auto key = machine.registry.CreateKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\QmSync");
    key->SetValue(u"Type", REG_DWORD, {1, 0, 0, 0});
    key->SetValue(u"ImagePath", REG_EXPAND_SZ, Utf16(u"system32\\drivers\\qmsync.sys"));
    key->SetValue(u"DependOnService", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0});
    key->SetValue(u"Blob", REG_BINARY, {0, 1, 2, 0xFF});
    key->SetValue(u"", REG_SZ, Utf16(u"default \"value\""));
    machine.registry.CreateKey(u"HKCU\\Software\\Quillmarsh")->SetValue(u"Q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
}

}  // namespace PersistenceTests
