// Writes the registry in regedit's export form (see RegistryFile.h).
#include <winsim/RegistryFile.h>

#include <cstdio>
#include <fstream>

#include <winsim/winreg.h>

#include "text/Utf8.h"

namespace winsim {

namespace {

// regedit ends a hex line with ",\" once it has reached this column
// (counted in UTF-16 units), and goes on two spaces in.
const std::size_t kHexWrapColumn = 77;
const char16_t kHexIndent[] = u"  ";

std::string ToUtf8(const std::u16string& text)
{
    bool valid = true;
    std::string bytes = UnitsToUtf8(text, &valid);
    if (!valid) {
        throw RegistryFileError(0, "a name or text holds a lone surrogate, which the UTF-8 file cannot carry");
    }
    return bytes;
}

bool HasLineBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// A key path, for the messages of names the file cannot carry.
std::string Describe(const std::u16string& path)
{
    bool valid = true;
    return UnitsToUtf8(path, &valid);
}

std::u16string Quoted(const std::u16string& text)
{
    std::u16string quoted = u"\"";
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u'"') {
            quoted.push_back(u'\\');
        }
        quoted.push_back(unit);
    }
    quoted.push_back(u'"');
    return quoted;
}

bool IsLoneSurrogateIn(const std::u16string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return true;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// The text of a REG_SZ value that the quoted form gives back exactly: one
// terminator at the end, none before, nothing a line or UTF-8 cannot hold.
bool AsPlainText(const Registry::Value& value, std::u16string* text)
{
    const std::vector<BYTE>& data = value.data;
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0) {
        return false;
    }
    std::u16string units = BytesToUnits(data);
    if (units.back() != 0) {
        return false;
    }
    units.pop_back();
    if (units.find(u'\0') != std::u16string::npos || HasLineBreak(units) || IsLoneSurrogateIn(units)) {
        return false;
    }
    *text = units;
    return true;
}

std::u16string HexType(DWORD type)
{
    if (type == REG_BINARY) {
        return u"hex:";
    }
    char digits[16];
    std::snprintf(digits, sizeof(digits), "hex(%x):", static_cast<unsigned int>(type));
    return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

void AppendHexList(const std::vector<BYTE>& data, std::size_t column, std::u16string* line)
{
    static const char16_t kDigits[] = u"0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        line->push_back(kDigits[data[i] >> 4]);
        line->push_back(kDigits[data[i] & 0x0F]);
        if (i + 1 == data.size()) {
            break;
        }
        line->push_back(u',');
        column += 3;
        if (column >= kHexWrapColumn) {
            *line += u"\\\n";
            *line += kHexIndent;
            column = std::char_traits<char16_t>::length(kHexIndent);
        }
    }
}

std::u16string ValueLine(const std::u16string& keyPath, const Registry::Value& value)
{
    if (HasLineBreak(value.name)) {
        throw RegistryFileError(0, "the name of a value of " + Describe(keyPath) +
                                       " holds a line break, which the text form cannot carry");
    }
    std::u16string line = value.name.empty() ? u"@" : Quoted(value.name);
    line.push_back(u'=');
    std::u16string text;
    if (AsPlainText(value, &text)) {
        return line + Quoted(text);
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const unsigned int number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                    (static_cast<unsigned int>(value.data[3]) << 24);
        char digits[16];
        std::snprintf(digits, sizeof(digits), "dword:%08x", number);
        return line + std::u16string(digits, digits + 14);
    }
    line += HexType(value.type);
    AppendHexList(value.data, line.size(), &line);
    return line;
}

void WriteKey(const std::u16string& path, const Registry::Key& key, std::string* out)
{
    *out += ToUtf8(u"[" + path + u"]");
    *out += '\n';
    for (const Registry::Value& value : key.Values()) {
        *out += ToUtf8(ValueLine(path, value));
        *out += '\n';
    }
    *out += '\n';
    for (const auto& subkey : key.Subkeys()) {
        if (HasLineBreak(subkey->Name())) {
            throw RegistryFileError(0, "a subkey of " + Describe(path) +
                                           " has a line break in its name, which the text form cannot carry");
        }
        WriteKey(path + u"\\" + subkey->Name(), *subkey, out);
    }
}

}  // namespace

RegistryFileError::RegistryFileError(unsigned int line, const std::string& message)
    : std::runtime_error(line == 0 ? message : "line " + std::to_string(line) + ": " + message), m_line(line)
{
}

std::string WriteRegistryText(const Registry& registry)
{
    std::string out = "Windows Registry Editor Version 5.00\n\n";
    for (RegistryHive hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
        WriteKey(Registry::HiveName(hive), registry.Root(hive), &out);
    }
    return out;
}

void SaveRegistryFile(const Registry& registry, const std::string& path)
{
    const std::string text = WriteRegistryText(registry);
    // Written aside and renamed, so a failed save never leaves half a file
    // where the last good one was.
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            throw RegistryFileError(0, "cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw RegistryFileError(0, "cannot replace " + path);
    }
}

}  // namespace winsim
