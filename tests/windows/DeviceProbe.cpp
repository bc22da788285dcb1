// Asks each stand-in driver, through its own control device, what it is:
// opens \\.\<name>i and sends the state query (and the holder count query),
// printing one line per driver:
//   <name> present version <major>.<minor> flags <hex> os <major>.<minor> holders <n>
//   <name> absent error <code>
// Built with mingw-w64 to run under Wine, and for the host against winsim,
// where it runs on the machine folder named by WINSIM_MACHINE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/TextBoundary.h"

#ifndef _WIN32
#include <winsim/Machine.h>
#include <winsim/MachineFolder.h>

#include "StandinModels.h"
#endif

namespace {

struct Driver {
    const char* name;
    const char16_t* controlDevice;
    unsigned int deviceType;
};

const Driver kDrivers[] = {
    {"tg5ohrxe", u"\\\\.\\tg5ohrxei", 0x9201},
    {"tv8ohrxe", u"\\\\.\\tv8ohrxei", 0x9101},
};

// CTL_CODE(type, function, METHOD_BUFFERED, FILE_ANY_ACCESS)
unsigned int ControlCode(unsigned int deviceType, unsigned int function)
{
    return (deviceType << 16) | (function << 2);
}

unsigned int Word(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned int>(bytes[3]) << 24);
}

void Probe(const Driver& driver)
{
    HANDLE device = CreateFileW(ApiText(driver.controlDevice), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        std::printf("%s absent error %lu\n", driver.name, static_cast<unsigned long>(GetLastError()));
        return;
    }
    unsigned char reply[24] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(device, ControlCode(driver.deviceType, 0x900), nullptr, 0, reply, sizeof(reply), &returned,
                         nullptr) ||
        returned < 20) {
        std::printf("%s present state-query-failed error %lu returned %lu\n", driver.name,
                    static_cast<unsigned long>(GetLastError()), static_cast<unsigned long>(returned));
        CloseHandle(device);
        return;
    }
    unsigned char count[4] = {};
    DWORD countReturned = 0;
    const bool counted = DeviceIoControl(device, ControlCode(driver.deviceType, 0x901), nullptr, 0, count,
                                         sizeof(count), &countReturned, nullptr) &&
                         countReturned == 4;
    std::printf("%s present version %u.%u flags %x os %u.%u holders %s\n", driver.name, Word(reply),
                Word(reply + 4), Word(reply + 8), Word(reply + 12), Word(reply + 16),
                counted ? std::to_string(Word(count)).c_str() : "?");
    CloseHandle(device);
}

int ProbeAll()
{
    for (const Driver& driver : kDrivers) {
        Probe(driver);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

#ifdef _WIN32
int main()
{
    return ProbeAll();
}
#else
int main()
{
    const char* folder = std::getenv("WINSIM_MACHINE");
    if (!folder || !winsim::IsMachineFolder(folder)) {
        std::fprintf(stderr, "device-probe: WINSIM_MACHINE names no machine folder\n");
        return 2;
    }
    try {
        // The stand-in drivers that run on the machine answer from their models.
        Standins::StandinModels::RegisterModels();
        std::unique_ptr<winsim::Machine> machine = winsim::LoadMachine(folder);
        winsim::ScopedMachine current(*machine);
        return ProbeAll();
    } catch (const winsim::MachineFolderError& error) {
        std::fprintf(stderr, "device-probe: %s\n", error.what());
        return 2;
    }
}
#endif
