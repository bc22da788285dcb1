#include "FileAttributes.h"

#include <winsim/fileapi.h>

#include "CliArguments.h"

namespace winsim {
namespace Cli {

namespace {

const struct {
    char letter;
    DWORD attribute;
} kLetters[] = {
    {'R', FILE_ATTRIBUTE_READONLY}, {'H', FILE_ATTRIBUTE_HIDDEN},   {'S', FILE_ATTRIBUTE_SYSTEM},
    {'D', FILE_ATTRIBUTE_DIRECTORY}, {'A', FILE_ATTRIBUTE_ARCHIVE},
};

}  // namespace

std::string AttributeLetters(DWORD attributes)
{
    std::string text;
    for (const auto& entry : kLetters) {
        text.push_back((attributes & entry.attribute) ? entry.letter : '-');
    }
    return text;
}

DWORD ParseAttributeLetters(const std::string& text)
{
    DWORD attributes = 0;
    for (char c : text) {
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        bool known = false;
        for (const auto& entry : kLetters) {
            if (entry.letter == upper && entry.letter != 'D') {
                attributes |= entry.attribute;
                known = true;
            }
        }
        if (!known) {
            throw UsageError(std::string("attributes are R, H, S and A, not '") + c + "'");
        }
    }
    return attributes;
}

}  // namespace Cli
}  // namespace winsim
