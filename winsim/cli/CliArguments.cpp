#include "CliArguments.h"

#include <algorithm>

#include "persist/FieldText.h"
#include "text/Utf8.h"

namespace winsim {
namespace Cli {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool LooksLikeOption(const std::string& word, const std::vector<std::string>& flags,
                     const std::vector<std::string>& valued)
{
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
        return true;
    }
    // "/v" and the like only where the command has such options, so that
    // host paths such as /tmp/m stay positional.
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return !word.empty() && word[0] == '/' && (Contains(flags, lower) || Contains(valued, lower));
}

}  // namespace

Arguments::Arguments(const std::vector<std::string>& words, const std::vector<std::string>& flags,
                     const std::vector<std::string>& valued)
{
    bool onlyPositional = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!onlyPositional && word == "--") {
            onlyPositional = true;
            continue;
        }
        if (onlyPositional || !LooksLikeOption(word, flags, valued)) {
            m_positional.push_back(word);
            continue;
        }
        std::string name = word;
        std::string value;
        bool hasValue = false;
        const std::size_t equals = word.find('=');
        if (word[0] == '-' && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            hasValue = true;
        }
        if (name[0] == '/') {
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        }
        if (Contains(flags, name)) {
            if (hasValue) {
                throw UsageError(name + " takes no value");
            }
            if (m_flags.count(name)) {
                throw UsageError(name + " is given twice");
            }
            m_flags[name] = 1;
        } else if (Contains(valued, name)) {
            if (!hasValue) {
                if (i + 1 == words.size()) {
                    throw UsageError(name + " needs a value");
                }
                value = words[++i];
            }
            if (m_values.count(name)) {
                throw UsageError(name + " is given twice");
            }
            m_values[name] = value;
        } else {
            throw UsageError("unknown option " + name);
        }
    }
}

std::string Arguments::Next(const char* what)
{
    if (m_next >= m_positional.size()) {
        throw UsageError(std::string("missing ") + what);
    }
    return m_positional[m_next++];
}

void Arguments::Done() const
{
    if (m_next < m_positional.size()) {
        throw UsageError("unexpected argument \"" + m_positional[m_next] + "\"");
    }
}

const std::string& Arguments::Choice(const std::string& name, const std::string& first,
                                     const std::string& second) const
{
    const std::string& value = Value(name);
    if (value != first && value != second) {
        throw UsageError(name + " is " + first + " or " + second);
    }
    return value;
}

std::u16string Units(const std::string& text, const char* what)
{
    bool valid = true;
    std::u16string units = Utf8ToUnits(text, &valid);
    if (!valid) {
        throw UsageError(std::string(what) + " is not valid UTF-8");
    }
    return units;
}

std::string Utf8(const std::u16string& text)
{
    return UnitsToUtf8(text);
}

unsigned long long Number(const std::string& text, unsigned long long maximum, const char* what)
{
    std::uint64_t value = 0;
    if (!FieldText::ReadUnsigned(text, maximum, &value)) {
        throw UsageError(std::string(what) + " must be a number from 0 to " + std::to_string(maximum) + ", not \"" +
                         text + "\"");
    }
    return value;
}

}  // namespace Cli
}  // namespace winsim
