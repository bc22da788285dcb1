// The arguments of one winsim command: positional words and options, taken
// in any order, with clear refusals for what the command does not know.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace winsim {
namespace Cli {

// Bad usage: the message is shown with a pointer to the command's help;
// the exit status is 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command could not do what was asked (no such key, file in use...);
// the exit status is 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // `flags` are options without a value, `valued` options with one (as
    // "--name value" or "--name=value"; reg-style "/v NAME" where the names
    // start with '/'). Anything else starting with "--" is refused.
    Arguments(const std::vector<std::string>& words, const std::vector<std::string>& flags,
              const std::vector<std::string>& valued);

    // The next positional word; UsageError naming `what` when there is none.
    std::string Next(const char* what);
    bool HasNext() const { return m_next < m_positional.size(); }
    // Refuses positional words nobody took.
    void Done() const;

    bool Flag(const std::string& name) const { return m_flags.count(name) != 0; }
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    const std::string& Value(const std::string& name) const { return m_values.at(name); }
    // The value of an option that is one of two words; UsageError
    // "NAME is FIRST or SECOND" for anything else.
    const std::string& Choice(const std::string& name, const std::string& first, const std::string& second) const;

private:
    std::vector<std::string> m_positional;
    std::size_t m_next = 0;
    std::map<std::string, int> m_flags;
    std::map<std::string, std::string> m_values;
};

// Text of the command line as UTF-16 (UsageError for bytes that are not UTF-8).
std::u16string Units(const std::string& text, const char* what);
std::string Utf8(const std::u16string& text);

// A number (decimal or 0x hexadecimal) up to `maximum`, else UsageError.
unsigned long long Number(const std::string& text, unsigned long long maximum, const char* what);

}  // namespace Cli
}  // namespace winsim
