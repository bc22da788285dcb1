// The overlay of a file on the build host, read by the installer's own reader
// (OverlayContent). That reader maps a file through the Win32 API, which on
// the host is winsim's: the file's bytes are placed in a fresh simulated
// machine of this object's own and mapped there, exactly as the installer
// maps its own image on Windows. So `list` and the tests see what the
// installer would see, and the format has one reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <winsim/Machine.h>

#include "base/LPtrRef.h"
#include "overlay/OverlayContent.h"

namespace OverlayPack {

class HostFileOverlay {
public:
    // Throws what the reader throws: LUnicodeStringException with the
    // installer's message for a damaged overlay, LFileMapping::Exception for
    // a file it cannot map (an empty one, or one of 4 GiB or more).
    explicit HostFileOverlay(const std::vector<uint8_t>& file);
    ~HostFileOverlay();
    HostFileOverlay(const HostFileOverlay&) = delete;
    HostFileOverlay& operator=(const HostFileOverlay&) = delete;

    const OverlayContent& Content() const { return *m_content; }
    // The installer's lookup; throws OverlayManager::NotFound or the
    // reader's "Uncompression error".
    std::vector<uint8_t> Read(const std::u16string& name, uint32_t platform, uint32_t language) const;
    // Bytes of the file after the overlay (a certificate, for example).
    uint64_t TrailingSize() const;

private:
    winsim::Machine m_machine;
    LPtrRef<OverlayContent> m_content;
};

// The reader's message for a failure it raised, as UTF-8 for the user.
std::string ReaderFailureText(const LBaseException& failure);

} // namespace OverlayPack
