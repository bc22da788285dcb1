// The command line of overlay-pack: `append` writes an overlay onto a copy of
// a PE file, `list` shows the entries of a file's overlay, `extract` reads one
// and `verify` checks a packed installer's payload before release.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace OverlayPack {

class OverlayPackCommand {
public:
    // Exit codes.
    static constexpr int Success = 0;
    static constexpr int Refused = 1;      // an input was refused or a file operation failed
    static constexpr int UsageError = 2;   // the command line could not be understood

    OverlayPackCommand(std::ostream& out, std::ostream& err);

    // The arguments after the program name.
    int Run(const std::vector<std::string>& arguments);

private:
    int Append(const std::vector<std::string>& arguments);
    int List(const std::vector<std::string>& arguments);
    int Extract(const std::vector<std::string>& arguments);
    int Verify(const std::vector<std::string>& arguments);
    int Usage(const std::string& problem);
    // Where the overlay goes in the PE file: the end of its sections' raw
    // data, provided nothing but (with replace) an old overlay lies there.
    uint64_t OverlayStartFor(const std::string& path, const std::vector<uint8_t>& pe, bool replace) const;

    std::ostream& m_out;
    std::ostream& m_err;
};

} // namespace OverlayPack
