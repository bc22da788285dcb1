#include "persist/FieldText.h"

#include <cstdio>

#include "text/Utf8.h"

namespace winsim {
namespace FieldText {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsControl(char16_t unit) { return unit < 0x20 || unit == 0x7F; }

bool NeedsQuotes(const std::u16string& value, bool isKey)
{
    if (value.empty()) {
        return isKey;
    }
    if (value.front() == u' ' || value.back() == u' ' || value.front() == u'"') {
        return true;
    }
    if (isKey && (value.front() == u'#' || value.front() == u'[')) {
        return true;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        char16_t unit = value[i];
        if (IsControl(unit) || (isKey && unit == u'=')) {
            return true;
        }
        if (IsHighSurrogate(unit)) {
            if (i + 1 == value.size() || !IsLowSurrogate(value[i + 1])) {
                return true;
            }
            ++i;
        } else if (IsLowSurrogate(unit)) {
            return true;
        }
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Write(const std::u16string& value, bool isKey)
{
    if (!NeedsQuotes(value, isKey)) {
        return UnitsToUtf8(value);
    }
    std::string text = "\"";
    std::u16string run;  // units that UTF-8 carries as they are
    auto flush = [&]() {
        text += UnitsToUtf8(run);
        run.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        char16_t unit = value[i];
        const char* escape = nullptr;
        switch (unit) {
        case u'\\': escape = "\\\\"; break;
        case u'"': escape = "\\\""; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default: break;
        }
        if (escape) {
            flush();
            text += escape;
            continue;
        }
        bool pairedHigh = IsHighSurrogate(unit) && i + 1 < value.size() && IsLowSurrogate(value[i + 1]);
        if (pairedHigh) {
            run.push_back(unit);
            run.push_back(value[++i]);
        } else if (IsControl(unit) || IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            flush();
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04X", static_cast<unsigned int>(unit));
            text += buffer;
        } else {
            run.push_back(unit);
        }
    }
    flush();
    return text + "\"";
}

bool Read(const std::string& text, std::u16string* value, std::string* error)
{
    value->clear();
    if (text.empty() || text.front() != '"') {
        bool valid = true;
        *value = Utf8ToUnits(text, &valid);
        if (!valid) {
            *error = "the text is not UTF-8";
        }
        return valid;
    }
    if (text.size() < 2 || text.back() != '"') {
        *error = "a quoted value must end with its closing quote";
        return false;
    }
    std::string run;
    auto flush = [&]() {
        bool valid = true;
        *value += Utf8ToUnits(run, &valid);
        run.clear();
        return valid;
    };
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            *error = "a quote inside a quoted value must be written \\\"";
            return false;
        }
        if (c != '\\') {
            run.push_back(c);
            continue;
        }
        if (!flush()) {
            *error = "the text is not UTF-8";
            return false;
        }
        if (i + 2 >= text.size()) {
            *error = "a backslash ends the quoted value";
            return false;
        }
        char next = text[++i];
        switch (next) {
        case '\\': value->push_back(u'\\'); break;
        case '"': value->push_back(u'"'); break;
        case 'n': value->push_back(u'\n'); break;
        case 'r': value->push_back(u'\r'); break;
        case 't': value->push_back(u'\t'); break;
        case 'u': {
            unsigned int unit = 0;
            for (int digit = 0; digit < 4; ++digit) {
                int v = i + 1 + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                if (v < 0) {
                    *error = "\\u needs four hexadecimal digits";
                    return false;
                }
                unit = unit * 16 + static_cast<unsigned int>(v);
                ++i;
            }
            value->push_back(static_cast<char16_t>(unit));
            break;
        }
        default:
            *error = std::string("unknown escape \\") + next;
            return false;
        }
    }
    if (!flush()) {
        *error = "the text is not UTF-8";
        return false;
    }
    return true;
}

bool ReadUnsigned(const std::string& text, std::uint64_t maximum, std::uint64_t* value)
{
    std::uint64_t base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    if (start == text.size()) {
        return false;
    }
    std::uint64_t result = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        int digit = HexDigit(text[i]);
        if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) {
            return false;
        }
        if (result > (maximum - static_cast<std::uint64_t>(digit)) / base) {
            return false;
        }
        result = result * base + static_cast<std::uint64_t>(digit);
    }
    *value = result;
    return true;
}

std::string Hex32(std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%08x", static_cast<unsigned int>(value));
    return buffer;
}

}  // namespace FieldText
}  // namespace winsim
