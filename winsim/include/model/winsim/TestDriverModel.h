// A driver model for tests: scripted replies per control code, an optional
// refusal of opens, and a log of what it was asked.
#pragma once

#include <map>
#include <vector>

#include <winsim/Devices.h>

namespace winsim {

class TestDriverModel : public DriverModel {
public:
    // The whole reply to a code. A caller with less room gets the first
    // bytes and ERROR_MORE_DATA; with enough room, the reply and `error`.
    void SetReply(DWORD code, const std::vector<unsigned char>& reply, DWORD error = 0);

    DWORD Open(DWORD desiredAccess) override;
    void Close() override;
    // A code without a reply answers ERROR_INVALID_FUNCTION.
    DWORD DeviceIoControl(const IoRequest& request, std::vector<unsigned char>& output) override;

    DWORD openError = 0;  // what Open answers
    unsigned int opens = 0;
    unsigned int closes = 0;
    std::vector<IoRequest> requests;  // every control request, in order

private:
    struct Reply {
        std::vector<unsigned char> bytes;
        DWORD error;
    };
    std::map<DWORD, Reply> m_replies;
};

}  // namespace winsim
