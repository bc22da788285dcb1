// The model of the stand-in kernel drivers (standins/driver/StandinDriver.c):
// what the real stand-in does, on the simulated machine. A loaded driver
// creates \Device\N with the link N (the main device) and \Device\Ni with the
// link Ni (the control device). The control device answers the state query
// with the version resource and OS version of the image it was loaded from,
// the holder count, and the attach and detach messages (control code 0),
// whose holders it keeps until it unloads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <winsim/ServiceModels.h>

#include "base/SharedNames.h"

namespace Standins {

// What sets the two stand-in drivers apart.
struct StandinDriverIdentity {
    std::u16string name;       // the device names' stem, tg5ohrxe or tv8ohrxe
    DWORD deviceType;          // 0x9201 or 0x9101
    bool refusesOlderOs;       // main device: 0xE0000001 on a system older than the image's
    bool refusesSecondUser;    // main device: 0xE0000003 while another handle has it open
};

// Switches a test sets, kept for the machine across loads of the driver.
struct StandinDriverSettings {
    // Not 0: every open of the main device fails with it (0xE0000004 stands
    // for safe mode, which winsim does not simulate otherwise).
    DWORD openRefusal = 0;
    // A stop leaves the service stop-pending until the machine completes it.
    bool stopPending = false;
};

class StandinDriver : public winsim::KernelDriver, public std::enable_shared_from_this<StandinDriver> {
public:
    static constexpr DWORD kStateQueryFunction = 0x900;
    static constexpr DWORD kHolderCountFunction = 0x901;
    static constexpr DWORD kReferenceMessageCode = 0;
    // 30 days in 100-ns units: the life of a holder attached by time.
    static constexpr std::uint64_t kTimeHolderLife = QM_HOLDER_TIME_LIFE;

    struct Holder {
        DWORD mode;  // 0: bound to its file, 1: bound to time
        bool automatic;
        std::u16string unique;
        std::u16string file;  // empty for a time-bound holder
        std::uint64_t time;   // when it was last attached (a file time)
    };

    StandinDriver(StandinDriverIdentity identity, winsim::ServiceImage image,
                  std::shared_ptr<StandinDriverSettings> settings);

    // Reads its image: ERROR_BAD_EXE_FORMAT for a file that is no PE image or
    // one for another machine, as the kernel refuses to load it.
    DWORD Start(std::vector<DeviceDefinition>* devices) override;
    StopAnswer Stop() override;

    DWORD StateQueryCode() const { return ControlCode(kStateQueryFunction); }
    DWORD HolderCountCode() const { return ControlCode(kHolderCountFunction); }
    // The 24-byte state reply: version major and minor, file flags, target
    // OS major and minor, zero.
    const std::vector<unsigned char>& StateReply() const { return m_stateReply; }
    const std::vector<Holder>& Holders() const { return m_holders; }
    // Holders of mode 0, and holders of mode 1 attached within 30 days.
    DWORD LiveHolderCount() const;
    // Every message received with control code 0, as it came.
    const std::vector<std::vector<unsigned char>>& ReferenceMessages() const { return m_messages; }

    // For its devices.
    DWORD OpenDevice(bool control);
    void CloseDevice(bool control);
    DWORD Control(bool control, const winsim::IoRequest& request, std::vector<unsigned char>& output);

private:
    DWORD ControlCode(DWORD function) const { return (m_identity.deviceType << 16) | (function << 2); }
    DWORD ReferenceMessage(const std::vector<unsigned char>& message);
    DWORD Attach(const std::vector<unsigned char>& message);
    DWORD Detach(const std::vector<unsigned char>& message);

    StandinDriverIdentity m_identity;
    winsim::ServiceImage m_image;
    std::shared_ptr<StandinDriverSettings> m_settings;
    std::vector<unsigned char> m_stateReply;
    bool m_olderOs = false;
    unsigned int m_mainOpens = 0;
    std::vector<Holder> m_holders;
    std::vector<std::vector<unsigned char>> m_messages;
};

}  // namespace Standins
