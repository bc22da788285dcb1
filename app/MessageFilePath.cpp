#include "app/MessageFilePath.h"

#include <windows.h>

#include "base/Assert.h"
#include "base/LUnicodeStringException.h"
#include "base/TextBoundary.h"

LUnicodeString ReplaceExtensionWithExe(const LUnicodeString& path)
{
    // Split as drive + directory + name + extension, without fixed part sizes:
    // the directory ends at the last separator, the extension starts at the
    // last dot after it.
    const char16_t* units = path.Data();
    unsigned int length = path.Length();
    unsigned int nameStart = 0;
    for (unsigned int i = 0; i < length; ++i) {
        if (units[i] == u'\\' || units[i] == u'/' || (i == 1 && units[i] == u':')) {
            nameStart = i + 1;
        }
    }
    unsigned int extensionStart = length;
    for (unsigned int i = length; i > nameStart; --i) {
        if (units[i - 1] == u'.') {
            extensionStart = i - 1;
            break;
        }
    }
    LUnicodeString result = path.Mid(0, extensionStart);
    result.Append(LUnicodeString(u".exe"));
    return result;
}

LUnicodeString BuildMessageFilePath()
{
    // A path that does not fit is read again with more room rather than cut.
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        LBuffer buffer;
        buffer.SetSize(static_cast<unsigned long long>(capacity) * sizeof(char16_t));
        char16_t* units = reinterpret_cast<char16_t*>(buffer.Lock());
        DWORD length = GetModuleFileNameW(nullptr, ApiBuffer(units), capacity);
        if (length == 0) {
            buffer.Unlock();
            throw LUnicodeStringException(nullptr, L_FUNCSIG, __LINE__, LUnicodeString(u"Unable to get module file name"));
        }
        if (length < capacity) {
            LUnicodeString path(units, length);
            buffer.Unlock();
            return ReplaceExtensionWithExe(path);
        }
        buffer.Unlock();
    }
}
