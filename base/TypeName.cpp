#include "base/TypeName.h"

#include <cstdlib>
#include <cstring>

// GCC (and mingw-w64) give mangled names; the readable form is the one MSVC
// prints, "class " followed by the qualified name.
#if defined(_MSC_VER)
std::size_t GetReadableTypeName(const std::type_info& type, char* out, std::size_t size)
{
    const char* name = type.name();
    std::size_t length = std::strlen(name);
    if (length < size) {
        std::memcpy(out, name, length + 1);
    }
    return length;
}
#else
#include <cxxabi.h>

std::size_t GetReadableTypeName(const std::type_info& type, char* out, std::size_t size)
{
    static const char kPrefix[] = "class ";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const char* name = (status == 0 && demangled) ? demangled : type.name();
    std::size_t length = sizeof(kPrefix) - 1 + std::strlen(name);
    if (length < size) {
        std::memcpy(out, kPrefix, sizeof(kPrefix) - 1);
        std::memcpy(out + sizeof(kPrefix) - 1, name, std::strlen(name) + 1);
    }
    std::free(demangled);
    return length;
}
#endif
