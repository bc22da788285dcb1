// The late-bound functions that winsim's modules export, filled at start-up
// by one WINSIM_EXPORT line in each file that implements such a function.
#pragma once

#include <map>
#include <string>

#include <winsim/types.h>

namespace winsim {

class ExportRegistry {
public:
    static ExportRegistry& Instance();

    // Aborts on an unknown module or a second registration of the same name:
    // both are mistakes in winsim itself.
    void Register(const char* module, const char* function, FARPROC address);
    // `module` is a normalised module name (see NormalizeModuleName).
    FARPROC Find(const std::u16string& module, const std::string& function) const;

private:
    std::map<std::u16string, std::map<std::string, FARPROC>> m_exports;
};

struct ExportRegistration {
    ExportRegistration(const char* module, const char* function, FARPROC address)
    {
        ExportRegistry::Instance().Register(module, function, address);
    }
};

// Any function pointer as FARPROC; the detour through void(*)() is the
// conversion GCC accepts without a cast-function-type warning.
template <class Function>
FARPROC AsFarProc(Function* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace winsim

// Exports `function` from `module` (for example "kernel32.dll") for
// GetProcAddress. One line at file scope, next to the function's definition.
#define WINSIM_EXPORT(module, function)                                        \
    static const ::winsim::ExportRegistration winsimExportOf##function(module, #function, \
                                                                        ::winsim::AsFarProc(&function))
