// Invariant checks. A failed check throws LMessageException with the enclosing
// function's signature, the line and the condition's text.
#pragma once

#if defined(_MSC_VER)
#define L_FUNCSIG __FUNCSIG__
#else
#define L_FUNCSIG __PRETTY_FUNCTION__
#endif

// True when a debugger is attached; raise points then stop at a breakpoint.
bool BreakIfDebugged();
// Looks the debugger probe up; called once at library start.
void InitializeDebuggerProbe();
// Stops at a breakpoint when a debugger is attached (before a throw).
void BreakpointIfDebugged();

[[noreturn]] void RaiseAssertion(const char* signature, int line, const char* expression);

#define L_CHECK(condition)                                           \
    do {                                                             \
        if (!(condition)) RaiseAssertion(L_FUNCSIG, __LINE__, #condition); \
    } while (0)

// For checks whose reported text differs from the source form of the condition.
#define L_CHECK_TEXT(condition, text)                                \
    do {                                                             \
        if (!(condition)) RaiseAssertion(L_FUNCSIG, __LINE__, text); \
    } while (0)

#define L_UNREACHABLE() RaiseAssertion(L_FUNCSIG, __LINE__, "Unreachable point")
