// Reads the registry's text form (see RegistryFile.h) into a new model and
// swaps it in only when the whole file is sound.
#include <winsim/RegistryFile.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <winsim/errors.h>
#include <winsim/winreg.h>

#include "text/Utf8.h"

namespace winsim {

namespace {

const char16_t kHeader[] = u"Windows Registry Editor Version 5.00";

struct Line {
    unsigned int number;
    std::u16string text;
};

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    // A UTF-8 byte-order mark is tolerated.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    unsigned int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string bytes = text.substr(start, end - start);
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
        ++number;
        // Elsewhere a carriage return would end up in a key or value name,
        // which the writer cannot give back; no written file holds one.
        if (bytes.find('\r') != std::string::npos) {
            throw RegistryFileError(number, "a carriage return may only end a line");
        }
        bool valid = true;
        std::u16string units = Utf8ToUnits(bytes, &valid);
        if (!valid) {
            throw RegistryFileError(number, "the line is not valid UTF-8");
        }
        lines.push_back(Line{number, units});
        start = end + 1;
    }
    return lines;
}

std::u16string TrimRight(const std::u16string& text)
{
    std::size_t end = text.find_last_not_of(u" \t");
    return end == std::u16string::npos ? std::u16string() : text.substr(0, end + 1);
}

std::u16string TrimLeft(const std::u16string& text)
{
    std::size_t start = text.find_first_not_of(u" \t");
    return start == std::u16string::npos ? std::u16string() : text.substr(start);
}

bool StartsWith(const std::u16string& text, const char16_t* prefix)
{
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

int HexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// 1 to `maxDigits` hexadecimal digits, the whole text.
bool ParseHexNumber(const std::u16string& text, std::size_t maxDigits, DWORD* value)
{
    if (text.empty() || text.size() > maxDigits) {
        return false;
    }
    DWORD number = 0;
    for (char16_t unit : text) {
        const int digit = HexDigit(unit);
        if (digit < 0) {
            return false;
        }
        number = (number << 4) | static_cast<DWORD>(digit);
    }
    *value = number;
    return true;
}

class Reader {
public:
    Reader(const std::vector<Line>& lines, Registry& target) : m_lines(lines), m_target(target) {}

    void Run()
    {
        if (m_lines.empty() || m_lines[0].text != kHeader) {
            throw RegistryFileError(1, "the first line must be \"Windows Registry Editor Version 5.00\"");
        }
        for (m_next = 1; m_next < m_lines.size();) {
            const Line& line = m_lines[m_next++];
            const std::u16string text = TrimRight(line.text);
            if (text.empty() || text[0] == u';') {
                continue;
            }
            if (text[0] == u'[') {
                ReadKeyLine(line.number, text);
            } else if (text[0] == u'"' || text[0] == u'@') {
                ReadValue(line.number, text);
            } else {
                throw RegistryFileError(line.number, "expected a [key] line or a value");
            }
        }
    }

private:
    void ReadKeyLine(unsigned int number, const std::u16string& text)
    {
        if (text.back() != u']') {
            throw RegistryFileError(number, "a key line must end with ']'");
        }
        const std::u16string path = text.substr(1, text.size() - 2);
        if (!path.empty() && path[0] == u'-') {
            throw RegistryFileError(number, "key deletions ([-...]) have no place in a saved registry");
        }
        const std::size_t separator = path.find(u'\\');
        RegistryHive hive;
        if (!Registry::ParseHiveName(path.substr(0, separator), &hive)) {
            throw RegistryFileError(number, "a key must lie under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
        }
        std::vector<std::u16string> names;
        const std::u16string rest = separator == std::u16string::npos ? std::u16string() : path.substr(separator + 1);
        if ((separator != std::u16string::npos && rest.empty()) || (!rest.empty() && rest.back() == u'\\') ||
            SplitRegistryPath(rest, &names) != ERROR_SUCCESS) {
            throw RegistryFileError(number, "the key path has an empty name or one longer than 255 characters");
        }
        std::shared_ptr<Registry::Key> key = m_target.RootPointer(hive);
        for (const std::u16string& name : names) {
            key = key->AddSubkey(name);
        }
        m_key = key;
    }

    // A quoted text from `position` (at the opening quote); leaves `position`
    // after the closing quote.
    std::u16string ReadQuoted(unsigned int number, const std::u16string& text, std::size_t* position)
    {
        std::u16string result;
        std::size_t i = *position + 1;
        for (; i < text.size() && text[i] != u'"'; ++i) {
            if (text[i] == u'\\') {
                if (i + 1 >= text.size() || (text[i + 1] != u'\\' && text[i + 1] != u'"')) {
                    throw RegistryFileError(number, "only \\\\ and \\\" may follow a backslash in a quoted text");
                }
                ++i;
            }
            result.push_back(text[i]);
        }
        if (i >= text.size()) {
            throw RegistryFileError(number, "a quoted text has no closing quote");
        }
        *position = i + 1;
        return result;
    }

    void ReadValue(unsigned int number, const std::u16string& text)
    {
        if (!m_key) {
            throw RegistryFileError(number, "a value before the first [key] line");
        }
        std::size_t position = 0;
        std::u16string name;
        if (text[0] == u'@') {
            position = 1;
        } else {
            name = ReadQuoted(number, text, &position);
        }
        if (position >= text.size() || text[position] != u'=') {
            throw RegistryFileError(number, "expected '=' after the value name");
        }
        const std::u16string data = text.substr(position + 1);
        if (!data.empty() && data[0] == u'"') {
            std::size_t end = 0;
            std::u16string string = ReadQuoted(number, data, &end);
            if (end != data.size()) {
                throw RegistryFileError(number, "unexpected text after the closing quote");
            }
            m_key->SetValue(name, REG_SZ, UnitBytes(string));
        } else if (StartsWith(data, u"dword:")) {
            DWORD number32 = 0;
            if (!ParseHexNumber(data.substr(6), 8, &number32)) {
                throw RegistryFileError(number, "dword: needs 1 to 8 hexadecimal digits");
            }
            std::vector<BYTE> bytes{static_cast<BYTE>(number32), static_cast<BYTE>(number32 >> 8),
                                    static_cast<BYTE>(number32 >> 16), static_cast<BYTE>(number32 >> 24)};
            m_key->SetValue(name, REG_DWORD, std::move(bytes));
        } else if (StartsWith(data, u"hex")) {
            ReadHexValue(number, name, data);
        } else if (data == u"-") {
            throw RegistryFileError(number, "value deletions (=-) have no place in a saved registry");
        } else {
            throw RegistryFileError(number, "unknown value data; expected \"text\", dword:, hex: or hex(N):");
        }
    }

    void ReadHexValue(unsigned int number, const std::u16string& name, std::u16string data)
    {
        DWORD type = REG_BINARY;
        std::size_t listStart = 0;
        if (StartsWith(data, u"hex:")) {
            listStart = 4;
        } else {
            const std::size_t close = data.find(u"):");
            if (data.size() < 4 || data[3] != u'(' || close == std::u16string::npos ||
                !ParseHexNumber(data.substr(4, close - 4), 8, &type)) {
                throw RegistryFileError(number, "expected hex: or hex(N): with N in hexadecimal");
            }
            listStart = close + 2;
        }
        std::u16string list = data.substr(listStart);
        // Continuation lines: a list that ends in a backslash goes on.
        while (!list.empty() && list.back() == u'\\') {
            list.pop_back();
            if (m_next >= m_lines.size()) {
                throw RegistryFileError(number, "the hex list goes on past the end of the file");
            }
            list += TrimLeft(TrimRight(m_lines[m_next++].text));
        }
        std::vector<BYTE> bytes;
        std::size_t start = 0;
        while (start < list.size()) {
            std::size_t end = list.find(u',', start);
            if (end == std::u16string::npos) {
                end = list.size();
            }
            const std::u16string item = TrimLeft(TrimRight(list.substr(start, end - start)));
            DWORD byte = 0;
            if (!ParseHexNumber(item, 2, &byte)) {
                throw RegistryFileError(number, "a hex list item must be one byte in hexadecimal");
            }
            bytes.push_back(static_cast<BYTE>(byte));
            start = end + 1;
        }
        m_key->SetValue(name, type, std::move(bytes));
    }

    const std::vector<Line>& m_lines;
    Registry& m_target;
    std::size_t m_next = 0;
    std::shared_ptr<Registry::Key> m_key;
};

}  // namespace

void ReadRegistryText(const std::string& text, Registry& registry)
{
    const std::vector<Line> lines = SplitLines(text);
    Registry loaded(Registry::Content::Empty);
    Reader(lines, loaded).Run();
    registry.ReplaceTrees(loaded);
}

void LoadRegistryFile(const std::string& path, Registry& registry)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw RegistryFileError(0, "cannot read " + path);
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        throw RegistryFileError(0, "cannot read " + path);
    }
    ReadRegistryText(contents.str(), registry);
}

}  // namespace winsim
