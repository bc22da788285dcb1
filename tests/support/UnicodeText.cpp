#include "support/UnicodeText.h"

namespace TestSupport {

std::u16string Text(const LUnicodeString& text)
{
    return text.Length() ? std::u16string(text.Data(), text.Length()) : std::u16string();
}

}  // namespace TestSupport
