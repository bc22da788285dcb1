// A simulated machine on which the installer runs as its host application
// starts it: its own payload-bearing program file at the module path, one
// command word, the real entry point, and the process ending after each
// command. Helpers read what the installer left behind (files, services,
// event sources, holder records) straight from winsim, past the product.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <winsim/Machine.h>

#include "StandinModels.h"
#include "support/AppTest.h"
#include "support/RegistryReads.h"
#include "support/TestMachine.h"

namespace LifecycleTest {

using Bytes = std::vector<unsigned char>;
// A file version's major and minor parts.
using Version = std::pair<std::uint32_t, std::uint32_t>;

extern const char16_t kRemovalService[];  // tc4ohrxe
extern const char16_t kSyncDriver[];      // tg5ohrxe
extern const char16_t kEnvDriver[];       // tv8ohrxe
// The holder name this product's installer records itself under.
extern const char16_t kUnique[];
// The file time every payload entry of the build carries.
extern const std::uint64_t kPayloadTime;

const std::uint32_t kPlatformX86 = 0;
const std::uint32_t kPlatformX64 = 9;
const std::uint64_t kMillisecondsPerDay = 24ull * 60 * 60 * 1000;

// One payload entry of the build's program image, without its file time.
const Bytes& PayloadImage(const std::u16string& name, std::uint32_t platform);
// The image with another file version in its fixed version information, as
// an older release of the same component would carry.
Bytes WithFileVersion(Bytes image, std::uint16_t major, std::uint16_t minor);

// What a payload entry of a rebuilt program image holds.
struct PayloadEntry {
    std::u16string name;
    std::uint32_t platform;
    Bytes image;
    std::uint64_t time;
};
// The build's entries, every name for both platforms.
std::vector<PayloadEntry> BuildPayload();
// The carrier program with these entries packed onto it.
Bytes ProgramImageWith(const std::vector<PayloadEntry>& entries);
// The build's program image with its overlay signature broken.
Bytes DamagedProgramImage();

// A file's contents and everything the installer sets on it.
struct FileState {
    bool exists = false;
    Bytes contents;
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    DWORD attributes = 0;

    bool operator==(const FileState& other) const;
};

class Fixture : public MachineTest, protected TestSupport::RegistryReads {
protected:
    Fixture();

    // Runs one command through the process entry and ends the process.
    int Run(const std::u16string& command);
    // The same, where a crash point armed on the machine may end the
    // process: false then, the process ended as the system ends a killed
    // one (or the machine restarted, for a power loss), and nothing of the
    // program's process-wide state is left for the next command.
    bool RunOrCrash(const std::u16string& command, int* exitCode);
    // Runs it as the copy of the installer at another path (the program
    // file is copied there first when it is missing).
    int RunAt(const std::u16string& modulePath, const std::u16string& command);
    // The first install and the restart it asks for.
    void InstallAndReboot();
    // Another Windows: its version's late-bound functions, and a 32-bit
    // process on an x86 processor.
    void SetSystem(winsim::ProcessorArchitecture architecture, unsigned int major, unsigned int minor,
                   unsigned int build);
    // Replaces the program file at the current module path.
    void ReplaceProgramFile(const Bytes& image);

    // Paths on the machine.
    std::u16string SystemFile(const std::u16string& fileName) const;
    std::u16string DriverFile(const std::u16string& driver) const;
    std::u16string RemovalImage() const { return SystemFile(std::u16string(kRemovalService) + u".exe"); }
    std::u16string EventSourceKey(const std::u16string& log, const std::u16string& source) const;

    FileState File(const std::u16string& path) const;
    // The three component files, in installation order.
    std::vector<FileState> ComponentFiles() const;
    std::string RegistryText() const;

    // Services as the service manager knows them.
    bool ServiceExists(const std::u16string& name) const;
    winsim::ServiceConfig Config(const std::u16string& name) const;
    DWORD ServiceState(const std::u16string& name) const;
    // The stand-in driver loaded for the service, null when none runs.
    std::shared_ptr<Standins::StandinDriver> Loaded(const std::u16string& driver) const;
    // The running driver's version as its state reply gives it (major, minor).
    Version RunningVersion(const std::u16string& driver) const;

    // Holder records of a driver.
    std::u16string HolderKey(const std::u16string& driver, const std::u16string& unique) const;
    std::vector<std::u16string> Holders(const std::u16string& driver) const;
    // Records another product's holder as its installer writes them.
    void RecordFileHolder(const std::u16string& driver, const std::u16string& unique, const std::u16string& file);
    void RecordTimeHolder(const std::u16string& driver, const std::u16string& unique, std::uint64_t time);

    // A component as an older release left it: its (older) image in place and
    // its service registered with the settings of that release.
    // A driver's service registered as an installer of the product
    // registers it (boot start; the synchronization driver in its group),
    // without any record of this installer.
    void RegisterDriver(const std::u16string& driver, const std::u16string& imagePath);
    void PlaceOlderDriver(const std::u16string& driver, std::uint16_t major, std::uint16_t minor,
                          const std::u16string& imagePath);
    void PlaceOlderRemovalService(std::uint16_t major, std::uint16_t minor);

    // Processes the installer started whose command line contains the text.
    std::size_t ProcessesStarted(const std::u16string& text) const;
    std::string LastMessageBoxText() const;

    // The installer's program file for the run.
    std::u16string m_modulePath;
    // Whether Run expects every handle closed after a command that did not
    // end in ExitCode::Failure (not where a test makes the closing calls fail).
    bool m_expectHandlesClosed = true;
    // The machine's stand-in models (their switches and loaded drivers).
    Standins::StandinModels& standins = Standins::StandinModels::Of(machine);
};

// What the program's process kept in its globals, gone as the process is:
// the installer object and the started library a crash point left behind.
void DiscardCrashedProgram();

using TestSupport::Narrow;

}  // namespace LifecycleTest
