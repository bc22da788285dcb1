#include "base/Assert.h"

#include <windows.h>

#include "base/LMessageException.h"

namespace {
typedef BOOL(WINAPI* IsDebuggerPresentFunction)(void);
IsDebuggerPresentFunction g_isDebuggerPresent = nullptr;
}  // namespace

void InitializeDebuggerProbe()
{
    g_isDebuggerPresent = nullptr;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel) {
        g_isDebuggerPresent = reinterpret_cast<IsDebuggerPresentFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "IsDebuggerPresent")));
    }
}

bool BreakIfDebugged()
{
    return g_isDebuggerPresent && g_isDebuggerPresent() != 0;
}

void BreakpointIfDebugged()
{
    if (BreakIfDebugged()) {
        DebugBreak();
    }
}

void RaiseAssertion(const char* signature, int line, const char* expression)
{
    static const char prefix[] = "Assertion failed, ";
    char text[sizeof(prefix) - 1 + 236 + 1];
    unsigned int length = 0;
    for (; prefix[length] != '\0'; ++length) {
        text[length] = prefix[length];
    }
    for (unsigned int i = 0; expression && i < 236 && expression[i] != '\0'; ++i) {
        text[length++] = expression[i];
    }
    text[length] = '\0';
    BreakpointIfDebugged();
    throw LMessageException(nullptr, signature, line, text);
}
