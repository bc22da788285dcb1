// Failures of overlay-pack: each carries the complete message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace OverlayPack {

class OverlayPackError : public std::runtime_error {
public:
    explicit OverlayPackError(const std::string& message) : std::runtime_error(message) {}
};

// A file that does not hold what the overlay format requires; the message is
// the installer's own text for the same fault where it has one.
class OverlayFormatError : public OverlayPackError {
public:
    explicit OverlayFormatError(const std::string& message) : OverlayPackError(message) {}
};

} // namespace OverlayPack
