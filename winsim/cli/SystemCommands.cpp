// new and system: the system facts a machine is made with.
#include <cstdio>

#include <winsim/MachineFolder.h>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "persist/ArchitectureNames.h"

namespace winsim {
namespace Cli {

namespace {

const std::vector<std::string> kFacts = {"--arch", "--version", "--platform", "--process", "--user"};

// The release build of each version, taken when --version gives none.
unsigned int ReleaseBuild(PlatformId platform, unsigned int major, unsigned int minor)
{
    struct Release {
        PlatformId platform;
        unsigned int major, minor, build;
    };
    static const Release kReleases[] = {
        {PlatformId::Windows9x, 4, 0, 950},   {PlatformId::Windows9x, 4, 10, 2222}, {PlatformId::Windows9x, 4, 90, 3000},
        {PlatformId::Nt, 3, 51, 1057},        {PlatformId::Nt, 4, 0, 1381},         {PlatformId::Nt, 5, 0, 2195},
        {PlatformId::Nt, 5, 1, 2600},         {PlatformId::Nt, 5, 2, 3790},         {PlatformId::Nt, 6, 0, 6002},
        {PlatformId::Nt, 6, 1, 7601},         {PlatformId::Nt, 6, 2, 9200},         {PlatformId::Nt, 6, 3, 9600},
        {PlatformId::Nt, 10, 0, 19045},
    };
    for (const Release& release : kReleases) {
        if (release.platform == platform && release.major == major && release.minor == minor) {
            return release.build;
        }
    }
    return 0;
}

void ParseVersion(const std::string& text, unsigned int* major, unsigned int* minor, unsigned int* build,
                  bool* hasBuild)
{
    unsigned long long parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (count == 3 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError("--version reads MAJOR.MINOR or MAJOR.MINOR.BUILD, such as 5.1 or 6.1.7601");
        }
        parts[count++] = Number(part, 0xFFFFFFFFull, "a version number");
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (count < 2) {
        throw UsageError("--version reads MAJOR.MINOR or MAJOR.MINOR.BUILD, such as 5.1 or 6.1.7601");
    }
    *major = static_cast<unsigned int>(parts[0]);
    *minor = static_cast<unsigned int>(parts[1]);
    *build = static_cast<unsigned int>(parts[2]);
    *hasBuild = count == 3;
}

// Applies the options to the facts; false when none was given.
bool ApplyFacts(const Arguments& arguments, Machine& machine)
{
    SystemFacts& facts = machine.facts;
    bool changed = false;
    const bool versionChanges = arguments.Has("--version") || arguments.Has("--platform");
    if (arguments.Has("--platform")) {
        facts.platformId = arguments.Choice("--platform", "nt", "9x") == "nt" ? PlatformId::Nt : PlatformId::Windows9x;
        if (facts.platformId == PlatformId::Windows9x) {
            // What a 9x machine is unless told otherwise.
            if (!arguments.Has("--arch")) {
                facts.architecture = ProcessorArchitecture::X86;
                if (!arguments.Has("--process")) {
                    machine.process.bitness = 32;
                }
            }
            if (!arguments.Has("--version")) {
                facts.majorVersion = 4;
                facts.minorVersion = 10;
                facts.buildNumber = 2222;
            }
        }
        changed = true;
    }
    if (arguments.Has("--arch")) {
        if (!ArchitectureFromName(arguments.Value("--arch").c_str(), &facts.architecture)) {
            throw UsageError("--arch is x86, x64 or ia64");
        }
        if (!arguments.Has("--process")) {
            machine.process.bitness = facts.Is64BitArchitecture() ? 64 : 32;
        }
        changed = true;
    }
    if (arguments.Has("--version")) {
        unsigned int major = 0, minor = 0, build = 0;
        bool hasBuild = false;
        ParseVersion(arguments.Value("--version"), &major, &minor, &build, &hasBuild);
        facts.majorVersion = major;
        facts.minorVersion = minor;
        facts.buildNumber = hasBuild ? build : ReleaseBuild(facts.platformId, major, minor);
        changed = true;
    }
    if (arguments.Has("--process")) {
        machine.process.bitness = arguments.Choice("--process", "32", "64") == "32" ? 32 : 64;
        changed = true;
    }
    if (arguments.Has("--user")) {
        facts.isAdministrator = arguments.Choice("--user", "admin", "standard") == "admin";
        changed = true;
    }
    if (facts.platformId == PlatformId::Windows9x &&
        (facts.architecture != ProcessorArchitecture::X86 || facts.majorVersion != 4)) {
        throw UsageError("Windows 9x is version 4.x on x86");
    }
    if (machine.process.bitness == 64 && !facts.Is64BitArchitecture()) {
        throw UsageError("a 64-bit process needs a 64-bit processor (--arch x64 or ia64)");
    }
    if (versionChanges) {
        facts.ApplyVersionDefaults();
    }
    return changed;
}

std::string Describe(const Machine& machine)
{
    const SystemFacts& facts = machine.facts;
    const char* arch = ArchitectureToName(facts.architecture);
    char text[256];
    std::snprintf(text, sizeof(text), "Windows %s %u.%u.%u on %s, a %u-bit process, %s",
                  facts.platformId == PlatformId::Nt ? "NT" : "9x", facts.majorVersion, facts.minorVersion,
                  facts.buildNumber, arch, machine.process.bitness,
                  facts.isAdministrator ? "an administrator" : "a standard user");
    return text;
}

}  // namespace

int RunNew(const Words& words)
{
    Arguments arguments(words, {"--force"}, kFacts);
    const std::string folder = arguments.Next("DIR");
    arguments.Done();
    if (IsMachineFolder(folder) && !arguments.Flag("--force")) {
        throw CommandError(folder + " already holds a machine (--force replaces it)");
    }
    Machine machine;
    ApplyFacts(arguments, machine);
    KeepMachine(machine, folder);
    std::printf("A new machine in %s: %s.\n", folder.c_str(), Describe(machine).c_str());
    return 0;
}

int RunSystem(const Words& words)
{
    Arguments arguments(words, {}, kFacts);
    CommandTarget target = OpenTarget(arguments, false);
    const std::string& folder = target.folder;
    const std::unique_ptr<Machine>& machine = target.machine;
    if (ApplyFacts(arguments, *machine)) {
        KeepMachine(*machine, folder);
    }
    std::printf("%s\n", Describe(*machine).c_str());
    return 0;
}

}  // namespace Cli
}  // namespace winsim
