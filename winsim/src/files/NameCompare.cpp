#include <winsim/NameCompare.h>

#include <vector>

namespace winsim {

char16_t UpcaseUnit(char16_t unit)
{
    if (unit >= u'a' && unit <= u'z') {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (unit < 0xE0) {
        return unit;
    }
    if (unit <= 0xFE) {
        return unit == 0xF7 ? unit : static_cast<char16_t>(unit - 0x20);
    }
    if (unit == 0xFF) {
        return 0x178;
    }
    // Latin Extended-A pairs capital and small letters as even and odd units,
    // except for the runs that start on an odd unit.
    if (unit >= 0x100 && unit <= 0x137) {
        return static_cast<char16_t>(unit & ~1u);
    }
    if ((unit >= 0x139 && unit <= 0x148) || (unit >= 0x179 && unit <= 0x17E)) {
        return (unit & 1u) ? unit : static_cast<char16_t>(unit - 1);
    }
    if (unit >= 0x14A && unit <= 0x177) {
        return static_cast<char16_t>(unit & ~1u);
    }
    if (unit >= 0x3B1 && unit <= 0x3CB && unit != 0x3C2) {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (unit >= 0x430 && unit <= 0x44F) {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (unit >= 0x450 && unit <= 0x45F) {
        return static_cast<char16_t>(unit - 0x50);
    }
    return unit;
}

std::u16string Upcase(const std::u16string& text)
{
    std::u16string result(text);
    for (char16_t& unit : result) {
        unit = UpcaseUnit(unit);
    }
    return result;
}

bool NamesEqual(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpcaseUnit(a[i]) != UpcaseUnit(b[i])) {
            return false;
        }
    }
    return true;
}

bool HasWildcard(const std::u16string& text)
{
    return text.find_first_of(u"*?") != std::u16string::npos;
}

bool MatchesPattern(const std::u16string& name, const std::u16string& pattern)
{
    if (pattern == u"*.*") {
        return true;
    }
    // Classic two-pointer match with backtracking to the last star.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::u16string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || UpcaseUnit(pattern[p]) == UpcaseUnit(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::u16string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace winsim
