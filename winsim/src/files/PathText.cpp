#include "files/PathText.h"

namespace winsim {
namespace PathText {

bool IsDriveLetter(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

bool IsUnc(const std::u16string& path)
{
    return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

std::vector<std::u16string> Split(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::u16string ParentOf(const std::u16string& fullPath)
{
    std::u16string path = fullPath;
    while (path.size() > 3 && path.back() == u'\\') {
        path.pop_back();
    }
    std::size_t last = path.rfind(u'\\');
    if (last == std::u16string::npos) {
        return path;
    }
    if (last == 2 && path[1] == u':') {
        return path.substr(0, 3);
    }
    return path.substr(0, last);
}

std::u16string LeafOf(const std::u16string& fullPath)
{
    std::size_t last = fullPath.rfind(u'\\');
    if (last == std::u16string::npos) {
        return fullPath.size() == 2 && fullPath[1] == u':' ? std::u16string() : fullPath;
    }
    return fullPath.substr(last + 1);
}

bool IsValidComponent(const std::u16string& component)
{
    if (component.empty() || component == u"." || component == u"..") {
        return false;
    }
    for (char16_t unit : component) {
        if (unit < 0x20 || unit == u'<' || unit == u'>' || unit == u':' || unit == u'"' || unit == u'|' ||
            unit == u'?' || unit == u'*' || unit == u'/') {
            return false;
        }
    }
    return true;
}

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t unit : text) {
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

std::u16string NtTargetOf(const std::u16string& win32Path)
{
    if (IsUnc(win32Path)) {
        return u"\\??\\UNC\\" + win32Path.substr(2);
    }
    return u"\\??\\" + win32Path;
}

std::u16string Win32PathOfNtTarget(const std::u16string& target)
{
    static const std::u16string kUnc = u"\\??\\UNC\\";
    static const std::u16string kNt = u"\\??\\";
    if (target.size() >= kUnc.size() && (target.compare(0, kUnc.size(), kUnc) == 0 ||
                                         target.compare(0, kUnc.size(), u"\\??\\unc\\") == 0)) {
        return u"\\\\" + target.substr(kUnc.size());
    }
    if (target.compare(0, kNt.size(), kNt) == 0) {
        return target.substr(kNt.size());
    }
    return target;
}

}  // namespace PathText
}  // namespace winsim
