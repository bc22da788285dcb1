#include "LifecycleTestSupport.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include <winsim/Registry.h>
#include <winsim/ProgramImage.h>
#include <winsim/ProcessCrash.h>
#include <winsim/RegistryFile.h>

#include "HostFileOverlay.h"
#include "HostProgramImage.h"
#include "OverlayWriter.h"
#include "PeFileLayout.h"
#include "app/DriverInstaller.h"
#include "app/ExitCodes.h"
#include "base/LBaseException.h"
#include "system/HandleTable.h"
#include "system/LateBound.h"
#include "system/Manager.h"
#include "system/OsVersion.h"

namespace LifecycleTest {

const char16_t kRemovalService[] = u"tc4ohrxe";
const char16_t kSyncDriver[] = u"tg5ohrxe";
const char16_t kEnvDriver[] = u"tv8ohrxe";
// Subkey name under each driver's LifeTime key that this product's own holder record uses.
const char16_t kUnique[] = u"9C41E07B2AD8F6135E7B04C9A1D2F38E";
// 2025-01-01T00:00:00Z, the build's default entry time.
const std::uint64_t kPayloadTime = (1735689600ULL + 11644473600ULL) * 10000000ULL;

namespace {

// BuildPayload lists the entries in this order within each platform.
const char16_t* const kComponentNames[] = {kRemovalService, kSyncDriver, kEnvDriver};

// One decoded payload entry: the component image without its time prefix, and the 64-bit time
// taken from that prefix.
struct Entry {
    Bytes image;
    std::uint64_t time = 0;
};

// The build's payload, read once with the installer's own reader.
const std::map<std::pair<std::u16string, std::uint32_t>, Entry>& BuildEntries()
{
    // A function-local static is built on the first call only; if the lambda throws, it stays
    // unbuilt and the next call tries again.
    static const std::map<std::pair<std::u16string, std::uint32_t>, Entry> entries = [] {
        std::map<std::pair<std::u16string, std::uint32_t>, Entry> read;
        const Bytes& program = Standins::HostProgramImage();
        OverlayPack::HostFileOverlay overlay(std::vector<uint8_t>(program.begin(), program.end()));
        for (const char16_t* name : kComponentNames) {
            for (std::uint32_t platform : {kPlatformX86, kPlatformX64}) {
                const std::vector<uint8_t> bytes = overlay.Read(name, platform, 0);
                // An entry of 8 bytes or fewer holds only the time prefix and no image.
                if (bytes.size() <= 8) {
                    throw std::runtime_error("payload entry without a body");
                }
                Entry entry;
                // Reads bytes 7 down to 0 so that bytes[0] ends lowest: the prefix 01 00 00 00 00
                // 00 00 00 gives time 1.
                for (int i = 7; i >= 0; --i) entry.time = (entry.time << 8) | bytes[i];
                entry.image.assign(bytes.begin() + 8, bytes.end());
                read[{name, platform}] = entry;
            }
        }
        return read;
    }();
    return entries;
}

// Offset where the overlay begins after the PE image proper; ProgramImageWith keeps the bytes
// before it and DamagedProgramImage flips the byte at it.
std::uint64_t OverlayStart(const Bytes& program)
{
    return OverlayPack::PeFileLayout(program.data(), program.size()).OverlayStart();
}

// Writes the value little-endian at the offset, lowest byte first.
void PutDword(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

Bytes Utf16Z(const std::u16string& text)
{
    return winsim::UnitBytes(text);
}

}  // namespace

// std::map::at throws std::out_of_range for a name or platform the payload does not hold.
const Bytes& PayloadImage(const std::u16string& name, std::uint32_t platform)
{
    return BuildEntries().at({name, platform}).image;
}

// The image is taken by value, so the cached payload copy stays as it was. Only the first
// occurrence of the signature is patched.
Bytes WithFileVersion(Bytes image, std::uint16_t major, std::uint16_t minor)
{
    // VS_FIXEDFILEINFO starts with its signature; the file version follows
    // the structure version.
    const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    const auto found = std::search(image.begin(), image.end(), std::begin(signature), std::end(signature));
    if (found == image.end()) {
        throw std::runtime_error("image without fixed version information");
    }
    const std::size_t at = static_cast<std::size_t>(found - image.begin());
    // Offset 8 is dwFileVersionMS and offset 12 dwFileVersionLS: major 7, minor 4 gives 0x00070004
    // followed by 0.
    PutDword(image, at + 8, (static_cast<std::uint32_t>(major) << 16) | minor);
    PutDword(image, at + 12, 0);
    return image;
}

// x64 entries come first, then x86, each carrying its original time, so passing the result
// unchanged to ProgramImageWith reproduces the payload's contents.
std::vector<PayloadEntry> BuildPayload()
{
    std::vector<PayloadEntry> entries;
    for (std::uint32_t platform : {kPlatformX64, kPlatformX86}) {
        for (const char16_t* name : kComponentNames) {
            const Entry& entry = BuildEntries().at({name, platform});
            entries.push_back({name, platform, entry.image, entry.time});
        }
    }
    return entries;
}

// Lets a test alter entries before building: each entry is again prefixed with its 8-byte time,
// compressed with zlib, and the new overlay is laid out from the original start offset.
Bytes ProgramImageWith(const std::vector<PayloadEntry>& entries)
{
    const Bytes& program = Standins::HostProgramImage();
    const std::uint64_t start = OverlayStart(program);
    OverlayPack::OverlayWriter writer;
    for (const PayloadEntry& entry : entries) {
        std::vector<uint8_t> content;
        for (int i = 0; i < 8; ++i) content.push_back(static_cast<uint8_t>(entry.time >> (8 * i)));
        content.insert(content.end(), entry.image.begin(), entry.image.end());
        writer.Add({entry.name, entry.platform, 0, content, OverlayPack::Storage::Zlib});
    }
    Bytes rebuilt(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(start));
    const std::vector<uint8_t> overlay = writer.Build(start);
    rebuilt.insert(rebuilt.end(), overlay.begin(), overlay.end());
    return rebuilt;
}

// Flipping the overlay's first byte leaves the program runnable but its payload unreadable, which
// shows which commands get by without reading it.
Bytes DamagedProgramImage()
{
    Bytes program = Standins::HostProgramImage();
    program[static_cast<std::size_t>(OverlayStart(program))] ^= 0xFF;
    return program;
}

// Attributes are compared as well, so a command that only touched a file's attributes is still
// caught.
bool FileState::operator==(const FileState& other) const
{
    return exists == other.exists && contents == other.contents && creationTime == other.creationTime &&
           lastAccessTime == other.lastAccessTime && lastWriteTime == other.lastWriteTime &&
           attributes == other.attributes;
}

// m_modulePath starts as the simulated process's own module path; tests and RunAt may point it
// elsewhere before a Run.
Fixture::Fixture() : RegistryReads(machine.registry), m_modulePath(machine.process.ModulePath())
{
    winsim::InstallProgramImage(machine, Standins::HostProgramImage());
}

int Fixture::Run(const std::u16string& command)
{
    // Set on every run because m_modulePath may have changed since the last one.
    machine.process.SetModulePath(m_modulePath);
    SetArguments({command});
    // Every command is a new process: the version probe starts afresh.
    LCommon::ResetOsVersionProbe();
    const int result = WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
    if (machine.faults.ProcessEnded()) {
        // A crash point ended the process in place: the program ran out
        // without reaching the machine; its caller ends the process.
        return result;
    }
    if (result != ExitCode::Failure && m_expectHandlesClosed) {
        // A command that completed closed what it opened; only an escaped
        // exception leaves things for the ending process to close.
        EXPECT_EQ(0u, machine.registry.OpenHandleCount()) << "registry handles after " << Narrow(command);
        EXPECT_EQ(0u, machine.services.OpenHandleCount()) << "service handles after " << Narrow(command);
        EXPECT_EQ(0u, machine.handles.Count()) << "kernel handles after " << Narrow(command);
        EXPECT_EQ(0u, machine.views.Count()) << "views after " << Narrow(command);
    }
    if (result == ExitCode::Failure) {
        // An exception that reached the entry leaves the installer object
        // behind, which the ending process takes with it; the next command
        // here is a new process and must be able to create its own.
        try {
            DriverInstaller::Instance();
            DriverInstaller::DeleteInstance();
        } catch (const LBaseException&) {
            // The failure came before the object was made.
        }
    }
    // Reached after every run that the crash-point check above did not return from.
    machine.EndProcess();
    return result;
}

// Returns true when the command completed; otherwise clears the crashed program and returns false.
// exitCode is written only when Run itself returns.
bool Fixture::RunOrCrash(const std::u16string& command, int* exitCode)
{
    try {
        *exitCode = Run(command);
        if (!machine.faults.ProcessEnded()) {
            return true;
        }
        // The program caught the crash and returned (the process would
        // not have): what it left in its globals goes with the process.
    } catch (const winsim::ProcessCrash&) {
        // Still with the machine refusing every call, so that tearing down
        // the program's globals below reaches nothing on it.
    }
    DiscardCrashedProgram();
    machine.EndCrashedProcess();
    return false;
}

// Tears down the installer object, the handle table, the system manager and the late-bound library
// in that order; each step tolerates an object that was never made.
void DiscardCrashedProgram()
{
    try {
        DriverInstaller::Instance();
        DriverInstaller::DeleteInstance();
    } catch (const LBaseException&) {
        // The crash came before the object was made.
    }
    try {
        LCommon::Gui::HandleTable::DeleteInstance();
    } catch (const LBaseException&) {
        // Or before the library was started.
    }
    LCommon::System::Manager::DeleteInstance();
    LCommon::System::LateBound::Unload();
}

// A missing copy is made from the current program file, so the second location carries the same
// payload. The previous path is restored afterwards in both the fixture and the simulated process.
int Fixture::RunAt(const std::u16string& modulePath, const std::u16string& command)
{
    if (!machine.files.Exists(modulePath)) {
        machine.files.MakeFile(modulePath, machine.files.Find(m_modulePath)->Contents());
    }
    const std::u16string previous = m_modulePath;
    m_modulePath = modulePath;
    const int result = Run(command);
    m_modulePath = previous;
    machine.process.SetModulePath(previous);
    return result;
}

// ASSERT_EQ returns from this helper on failure, so the reboot is skipped; the calling test keeps
// running.
void Fixture::InstallAndReboot()
{
    ASSERT_EQ(ExitCode::RebootNeeded, Run(u"/drv:install"));
    machine.Reboot();
}

void Fixture::SetSystem(winsim::ProcessorArchitecture architecture, unsigned int major, unsigned int minor,
                        unsigned int build)
{
    machine.facts.architecture = architecture;
    machine.facts.majorVersion = major;
    machine.facts.minorVersion = minor;
    machine.facts.buildNumber = build;
    // The version defaults are applied after the numbers are set so that they follow the new
    // version. Only x86 changes the process bitness; other architectures leave it as it was.
    machine.facts.ApplyVersionDefaults();
    if (architecture == winsim::ProcessorArchitecture::X86) {
        machine.process.bitness = 32;
    }
}

void Fixture::ReplaceProgramFile(const Bytes& image)
{
    machine.files.MakeFile(m_modulePath, image);
}

std::u16string Fixture::SystemFile(const std::u16string& fileName) const
{
    return machine.facts.windowsDirectory + u"\\system32\\" + fileName;
}

// Full path under the Windows directory; a driver's registered image path is the shorter
// system32\drivers form checked by the tests.
std::u16string Fixture::DriverFile(const std::u16string& driver) const
{
    return machine.facts.windowsDirectory + u"\\system32\\drivers\\" + driver + u".sys";
}

std::u16string Fixture::EventSourceKey(const std::u16string& log, const std::u16string& source) const
{
    return ServiceKey(u"EventLog\\" + log + u"\\" + source);
}

// A missing file gives exists false with all other fields left default.
FileState Fixture::File(const std::u16string& path) const
{
    FileState state;
    if (std::shared_ptr<winsim::FileNode> node = machine.files.Find(path)) {
        state.exists = true;
        state.contents = node->Contents();
        state.creationTime = node->creationTime;
        state.lastAccessTime = node->lastAccessTime;
        state.lastWriteTime = node->lastWriteTime;
        state.attributes = node->attributes;
    }
    return state;
}

std::vector<FileState> Fixture::ComponentFiles() const
{
    return {File(RemovalImage()), File(DriverFile(kSyncDriver)), File(DriverFile(kEnvDriver))};
}

std::string Fixture::RegistryText() const
{
    return winsim::WriteRegistryText(machine.registry);
}

bool Fixture::ServiceExists(const std::u16string& name) const
{
    return machine.services.Exists(name);
}

winsim::ServiceConfig Fixture::Config(const std::u16string& name) const
{
    winsim::ServiceConfig config;
    if (!machine.services.ReadConfig(name, &config)) {
        ADD_FAILURE() << "no service " << Narrow(name);
    }
    return config;
}

DWORD Fixture::ServiceState(const std::u16string& name) const
{
    return machine.services.Status(name).dwCurrentState;
}

std::shared_ptr<Standins::StandinDriver> Fixture::Loaded(const std::u16string& driver) const
{
    return standins.Loaded(driver);
}

// Major comes from reply bytes 0-1 and minor from bytes 4-5, both little-endian: 07 00 .. .. 05 00
// gives 7.5. An unloaded driver or a reply under 8 bytes gives 0.0.
Version Fixture::RunningVersion(const std::u16string& driver) const
{
    const std::shared_ptr<Standins::StandinDriver> loaded = Loaded(driver);
    if (!loaded || loaded->StateReply().size() < 8) {
        return {0, 0};
    }
    const Bytes& reply = loaded->StateReply();
    return {reply[0] | (reply[1] << 8), reply[4] | (reply[5] << 8)};
}

std::u16string Fixture::HolderKey(const std::u16string& driver, const std::u16string& unique) const
{
    return ServiceKey(driver) + u"\\LifeTime\\" + unique;
}

// Returns an empty list when the driver has no LifeTime key.
std::vector<std::u16string> Fixture::Holders(const std::u16string& driver) const
{
    std::vector<std::u16string> names;
    if (std::shared_ptr<winsim::Registry::Key> key = machine.registry.FindKey(ServiceKey(driver) + u"\\LifeTime")) {
        for (const std::shared_ptr<winsim::Registry::Key>& holder : key->Subkeys()) {
            names.push_back(holder->Name());
        }
    }
    return names;
}

// Mode 0 marks a holder that is kept while its program file exists; RecordTimeHolder writes Mode 1
// with an 8-byte little-endian REG_BINARY stamp instead.
void Fixture::RecordFileHolder(const std::u16string& driver, const std::u16string& unique,
                               const std::u16string& file)
{
    std::shared_ptr<winsim::Registry::Key> key = machine.registry.CreateKey(HolderKey(driver, unique));
    key->SetValue(u"Mode", REG_DWORD, {0, 0, 0, 0});
    key->SetValue(u"File", REG_SZ, Utf16Z(file));
}

void Fixture::RecordTimeHolder(const std::u16string& driver, const std::u16string& unique, std::uint64_t time)
{
    std::shared_ptr<winsim::Registry::Key> key = machine.registry.CreateKey(HolderKey(driver, unique));
    key->SetValue(u"Mode", REG_DWORD, {1, 0, 0, 0});
    Bytes stamp;
    for (int i = 0; i < 8; ++i) stamp.push_back(static_cast<unsigned char>(time >> (8 * i)));
    key->SetValue(u"Time", REG_BINARY, stamp);
}

void Fixture::RegisterDriver(const std::u16string& driver, const std::u16string& imagePath)
{
    winsim::ServiceConfig config;
    config.name = driver;
    config.type = SERVICE_KERNEL_DRIVER;
    config.start = SERVICE_BOOT_START;
    config.errorControl = SERVICE_ERROR_NORMAL;
    config.imagePath = imagePath == DriverFile(driver) ? u"system32\\drivers\\" + driver + u".sys" : u"\\??\\" + imagePath;
    if (driver == kSyncDriver) {
        config.group = u"Boot Bus Extender";
    }
    ASSERT_EQ(DWORD(ERROR_SUCCESS), machine.services.Create(config, nullptr)) << Narrow(driver);
}

void Fixture::PlaceOlderDriver(const std::u16string& driver, std::uint16_t major, std::uint16_t minor,
                               const std::u16string& imagePath)
{
    // Chooses the payload image for the machine's architecture before patching its version.
    const std::uint32_t platform = machine.facts.Is64BitArchitecture() ? kPlatformX64 : kPlatformX86;
    machine.files.MakeFile(imagePath, WithFileVersion(PayloadImage(driver, platform), major, minor));
    RegisterDriver(driver, imagePath);
    // That release recorded this product's reference like this one does.
    RecordFileHolder(driver, kUnique, m_modulePath);
    // Sets Auto to 1 on the LifeTime key, matching what ExpectOwnFileHolder checks after an
    // install.
    machine.registry.FindKey(ServiceKey(driver) + u"\\LifeTime")->SetValue(u"Auto", REG_DWORD, {1, 0, 0, 0});
}

// Registers the service with the same type, start, image path and account that the first-install
// test expects.
void Fixture::PlaceOlderRemovalService(std::uint16_t major, std::uint16_t minor)
{
    const std::uint32_t platform = machine.facts.Is64BitArchitecture() ? kPlatformX64 : kPlatformX86;
    machine.files.MakeFile(RemovalImage(), WithFileVersion(PayloadImage(kRemovalService, platform), major, minor));
    winsim::ServiceConfig config;
    config.name = kRemovalService;
    config.type = SERVICE_WIN32_OWN_PROCESS;
    config.start = SERVICE_AUTO_START;
    config.errorControl = SERVICE_ERROR_NORMAL;
    config.imagePath = u"%SystemRoot%\\system32\\tc4ohrxe.exe svc";
    config.objectName = u"LocalSystem";
    ASSERT_EQ(DWORD(ERROR_SUCCESS), machine.services.Create(config, nullptr));
}

// Counts process records whose command line contains the text anywhere, so a fragment such as
// can-remove-now also matches.
std::size_t Fixture::ProcessesStarted(const std::u16string& text) const
{
    return static_cast<std::size_t>(
        std::count_if(Records().processes.begin(), Records().processes.end(),
                      [&](const winsim::ProcessRecord& record) {
                          return record.commandLine.find(text) != std::u16string::npos;
                      }));
}

// Empty when no message box was shown.
std::string Fixture::LastMessageBoxText() const
{
    return MessageBoxes().empty() ? std::string() : Narrow(MessageBoxes().back().text);
}

}  // namespace LifecycleTest
