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

class Records {
public:
    std::vector<MessageBoxRecord> messageBoxes;
    // DebugBreak calls: recorded instead of trapping.
    unsigned int debugBreaks = 0;
};

}  // namespace winsim
