// Registry name comparison: Windows upper-cases both names unit by unit and
// compares the results, which gives both the matching and the order of a
// key's sorted subkey index.
#include <winsim/Registry.h>

namespace winsim {

namespace {

// Case pairs laid out as upper, lower, upper, lower... from `first` on.
bool InPairRange(char16_t unit, char16_t first, char16_t last)
{
    return unit >= first && unit <= last && ((unit - first) % 2) == 1;
}

}  // namespace

char16_t RegistryUpcase(char16_t unit)
{
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 0x20) : unit;
    }
    if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (unit == 0xFF) {
        return 0x178;
    }
    // Latin Extended-A; the dotted and dotless i (0x130, 0x131) and the
    // long s stay as they are.
    if (InPairRange(unit, 0x100, 0x12F) || InPairRange(unit, 0x132, 0x137) || InPairRange(unit, 0x139, 0x148) ||
        InPairRange(unit, 0x14A, 0x177) || InPairRange(unit, 0x179, 0x17E)) {
        return static_cast<char16_t>(unit - 1);
    }
    // Greek and Cyrillic.
    if (unit == 0x3C2) {
        return 0x3A3;
    }
    if ((unit >= 0x3B1 && unit <= 0x3CB) || (unit >= 0x430 && unit <= 0x44F)) {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (unit >= 0x450 && unit <= 0x45F) {
        return static_cast<char16_t>(unit - 0x50);
    }
    if (InPairRange(unit, 0x460, 0x481)) {
        return static_cast<char16_t>(unit - 1);
    }
    return unit;
}

int CompareRegistryNames(const std::u16string& a, const std::u16string& b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t left = RegistryUpcase(a[i]);
        const char16_t right = RegistryUpcase(b[i]);
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool SameRegistryName(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && CompareRegistryNames(a, b) == 0;
}

}  // namespace winsim
