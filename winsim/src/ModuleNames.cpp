#include "ModuleNames.h"

namespace winsim {

namespace {

const KnownModule kKnownModules[] = {
    {"kernel32.dll", true},
    {"ntdll.dll", true},
    {"advapi32.dll", true},
    {"shell32.dll", true},
    {"user32.dll", true},
    {"version.dll", true},
    {"setupapi.dll", false},
    {nullptr, false},
};

}  // namespace

const KnownModule* KnownModules()
{
    return kKnownModules;
}

std::u16string NormalizeModuleName(const std::u16string& name)
{
    std::u16string::size_type slash = name.find_last_of(u"\\/");
    std::u16string base = slash == std::u16string::npos ? name : name.substr(slash + 1);
    for (char16_t& unit : base) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        }
    }
    if (!base.empty() && base.back() == u'.') {
        base.pop_back();
    } else if (base.find(u'.') == std::u16string::npos) {
        base += u".dll";
    }
    return base;
}

std::u16string NormalizeModuleName(const char* name)
{
    std::u16string wide;
    for (const char* p = name; *p; ++p) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    return NormalizeModuleName(wide);
}

bool IsKnownModule(const std::u16string& normalizedName)
{
    for (const KnownModule* module = KnownModules(); module->name; ++module) {
        if (NormalizeModuleName(module->name) == normalizedName) {
            return true;
        }
    }
    return false;
}

}  // namespace winsim
