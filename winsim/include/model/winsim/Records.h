// What the simulated machine observed that a person would have seen or a
// debugger would have caught; tests and the CLI read it.
#pragma once

#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

struct MessageBoxRecord {
    std::u16string text;
    std::u16string caption;
    UINT flags;
};

// A program the process started with CreateProcessW.
struct ProcessRecord {
    std::u16string image;        // full path of the image
    std::u16string commandLine;  // as the program got it
    std::u16string currentDirectory;
    DWORD creationFlags;
    DWORD processId;
    unsigned long long startTick;  // the virtual clock's tick count at the start
    DWORD exitCode;                // what it ends with
};

class Records {
public:
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<ProcessRecord> processes;
    // DebugBreak calls: recorded instead of trapping.
    unsigned int debugBreaks = 0;
};

}  // namespace winsim
