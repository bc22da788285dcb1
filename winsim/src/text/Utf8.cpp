#include "text/Utf8.h"

namespace winsim {

namespace {

const char16_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUnits(const char* bytes, std::size_t count, bool* valid)
{
    std::u16string out;
    bool wellFormed = true;
    std::size_t i = 0;
    while (i < count) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t codePoint = 0;
        // Bounds of the second byte exclude overlong forms, surrogates and
        // values above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t used = 1;
        bool complete = length != 0;
        for (; complete && used < length; ++used) {
            if (i + used >= count) {
                complete = false;
                break;
            }
            unsigned char next = static_cast<unsigned char>(bytes[i + used]);
            unsigned char min = used == 1 ? low : 0x80;
            unsigned char max = used == 1 ? high : 0xBF;
            if (next < min || next > max) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (complete) {
            AppendCodePoint(out, codePoint);
            i += length;
        } else {
            // The lead byte and the continuation bytes that were valid so far
            // form one ill-formed subsequence.
            wellFormed = false;
            out.push_back(kReplacement);
            i += used;
        }
    }
    if (valid) {
        *valid = wellFormed;
    }
    return out;
}

std::u16string Utf8ToUnits(const std::string& bytes, bool* valid)
{
    return Utf8ToUnits(bytes.data(), bytes.size(), valid);
}

std::string UnitsToUtf8(const char16_t* units, std::size_t count, bool* valid)
{
    std::string out;
    bool wellFormed = true;
    for (std::size_t i = 0; i < count; ++i) {
        char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            char32_t codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            AppendUtf8(out, codePoint);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            wellFormed = false;
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    if (valid) {
        *valid = wellFormed;
    }
    return out;
}

std::string UnitsToUtf8(const std::u16string& units, bool* valid)
{
    return UnitsToUtf8(units.data(), units.size(), valid);
}

}  // namespace winsim
