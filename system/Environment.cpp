#include "system/Environment.h"

#include <windows.h>

#include "base/Assert.h"
#include "base/LBuffer.h"
#include "system/SystemFronts.h"

namespace LCommon {
namespace System {

LUnicodeString Environment::GetVariable(LUnicodeString name)
{
    DWORD room = 64;
    for (;;) {
        LBuffer buffer;
        buffer.SetSize(static_cast<unsigned long long>(room) * sizeof(char16_t));
        char16_t* units = reinterpret_cast<char16_t*>(buffer.Lock());
        // An empty value also answers 0; only the error tells it from a failure.
        SetLastError(ERROR_SUCCESS);
        DWORD result = GetEnvironmentVariableU(name.Data(), units, room);
        if (result == 0) {
            DWORD error = GetLastError();
            buffer.Unlock();
            if (error == ERROR_SUCCESS) {
                return LUnicodeString();
            }
            BreakpointIfDebugged();
            if (error == ERROR_ENVVAR_NOT_FOUND) {
                throw VariableNotFoundException(L_FUNCSIG, __LINE__, error);
            }
            throw Exception(L_FUNCSIG, __LINE__, error);
        }
        if (result < room) {
            LUnicodeString value(units, result);
            buffer.Unlock();
            return value;
        }
        buffer.Unlock();
        room = result > room ? result : room * 2;
    }
}

}  // namespace System
}  // namespace LCommon
