// CommandLineToArgvW: splits a command line the shell32 way. The program name
// (argv[0]) is taken literally; the other arguments follow the backslash and
// quote rules.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiEntry.h"

namespace {

bool IsBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

// Reads the program name at the start of the line: up to the closing quote
// when it starts with one (no escapes: a path cannot contain quotes), else up
// to the first unit at or below U+0020. A line starting with a blank so has an
// empty program name.
std::u16string ReadProgramName(const char16_t*& p)
{
    std::u16string name;
    if (*p == u'"') {
        ++p;
        while (*p && *p != u'"') name.push_back(*p++);
        if (*p == u'"') ++p;
    } else {
        while (*p > u' ') name.push_back(*p++);
    }
    return name;
}

// Reads one argument after the program name:
// - 2n backslashes and a quote give n backslashes, and the quote opens or
//   closes a quoted part;
// - 2n+1 backslashes and a quote give n backslashes and a literal quote;
// - backslashes not followed by a quote are literal;
// - inside a quoted part, two quotes give a literal quote and end the part;
// - a blank outside a quoted part ends the argument.
std::u16string ReadArgument(const char16_t*& p)
{
    std::u16string argument;
    bool quoted = false;
    std::size_t backslashes = 0;
    for (; *p; ++p) {
        if (*p == u'\\') {
            ++backslashes;
            continue;
        }
        if (*p == u'"') {
            argument.append(backslashes / 2, u'\\');
            if (backslashes % 2 == 1) {
                argument.push_back(u'"');
            } else if (quoted && p[1] == u'"') {
                argument.push_back(u'"');
                ++p;
                quoted = false;
            } else {
                quoted = !quoted;
            }
            backslashes = 0;
            continue;
        }
        argument.append(backslashes, u'\\');
        backslashes = 0;
        if (!quoted && IsBlank(*p)) {
            break;
        }
        argument.push_back(*p);
    }
    argument.append(backslashes, u'\\');
    return argument;
}

std::vector<std::u16string> SplitCommandLine(const char16_t* line)
{
    std::vector<std::u16string> arguments;
    const char16_t* p = line;
    arguments.push_back(ReadProgramName(p));
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        arguments.push_back(ReadArgument(p));
    }
    return arguments;
}

}  // namespace

extern "C" {

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count)
{
    WINSIM_API_ENTRY(nullptr);
    if (!count) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::vector<std::u16string> arguments;
    if (!commandLine || !*commandLine) {
        // An empty line answers the path of the program's own file.
        arguments.push_back(machine.modules.FilePath(machine.modules.MainModule(), machine.process, machine.facts,
                                                     machine.IsWow64Process()));
    } else {
        arguments = SplitCommandLine(commandLine);
    }

    // One LocalAlloc block, as Windows does, so one LocalFree releases it:
    // the pointer array (null-terminated) followed by the strings.
    std::size_t pointerBytes = (arguments.size() + 1) * sizeof(LPWSTR);
    std::size_t textUnits = 0;
    for (const std::u16string& argument : arguments) {
        textUnits += argument.size() + 1;
    }
    void* block = machine.localHeap.Allocate(pointerBytes + textUnits * sizeof(WCHAR), false);
    if (!block) {
        machine.process.lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    LPWSTR* argv = static_cast<LPWSTR*>(block);
    WCHAR* text = reinterpret_cast<WCHAR*>(static_cast<char*>(block) + pointerBytes);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        argv[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
        text += arguments[i].size() + 1;
    }
    argv[arguments.size()] = nullptr;
    *count = static_cast<int>(arguments.size());
    return argv;
}

}  // extern "C"
