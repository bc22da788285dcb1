// Answering a string into a caller's buffer, by the rule most Win32
// functions that answer one share.
#pragma once

#include <string>

namespace winsim {

// Copies the text and its terminator when they fit in `size` units and
// answers the length without the terminator; otherwise copies nothing and
// answers the size needed with it. A null buffer only asks for the size.
template <class Char, class Size>
Size CopyOut(const std::basic_string<Char>& text, Char* buffer, Size size)
{
    if (!buffer || text.size() + 1 > size) {
        return static_cast<Size>(text.size() + 1);
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<Size>(text.size());
}

}  // namespace winsim
