// Where CreateProcessW finds the program to start, and whether that file is
// a program this machine can run.
#pragma once

#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

class Machine;

struct ProcessImage {
    DWORD error = 0;
    std::u16string path;  // full Win32 path of the image (after WOW64 redirection)
};

// The image that applicationName names, or else the one the command line
// begins with.
ProcessImage FindProcessImage(const Machine& machine, const char16_t* applicationName,
                              const std::u16string& commandLine);

// 0, ERROR_BAD_EXE_FORMAT (not a Win32 GUI or console program) or
// ERROR_EXE_MACHINE_TYPE_MISMATCH (a machine this system cannot run).
DWORD CheckProcessImage(const Machine& machine, const std::vector<unsigned char>& file);

// The arguments after the program name, split the C runtime's way: blanks
// separate, quotes group, 2n backslashes before a quote give n and let the
// quote act, 2n+1 give n and a literal quote.
std::vector<std::u16string> SplitProgramArguments(const std::u16string& commandLine);

}  // namespace winsim
