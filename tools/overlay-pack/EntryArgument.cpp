#include "EntryArgument.h"

#include "FileTime.h"
#include "OverlayPackError.h"
#include "Utf8.h"

#include <set>
#include <vector>

namespace OverlayPack {

namespace {

// Splits at unescaped commas and resolves the escapes.
std::vector<std::string> SplitItems(const std::string& text)
{
    std::vector<std::string> items(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (i + 1 == text.size() || (text[i + 1] != ',' && text[i + 1] != '\\'))
                throw OverlayPackError("a backslash must be followed by ',' or '\\'");
            items.back().push_back(text[++i]);
        } else if (text[i] == ',') {
            items.emplace_back();
        } else {
            items.back().push_back(text[i]);
        }
    }
    return items;
}

uint64_t ParseNumber(const std::string& key, const std::string& value, uint64_t maximum)
{
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::string digits = hex ? value.substr(2) : value;
    const uint64_t base = hex ? 16 : 10;
    if (digits.empty()) throw OverlayPackError(key + "=" + value + ": not a number");
    uint64_t result = 0;
    for (char c : digits) {
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else
            throw OverlayPackError(key + "=" + value + ": not a number");
        if (result > (maximum - digit) / base) throw OverlayPackError(key + "=" + value + ": larger than " + std::to_string(maximum));
        result = result * base + digit;
    }
    return result;
}

} // namespace

EntryArgument EntryArgument::Parse(const std::string& text)
{
    EntryArgument entry;
    std::set<std::string> seen;
    bool storageGiven = false;
    for (const std::string& item : SplitItems(text)) {
        const size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
        if (equals == std::string::npos) {
            if (item != "raw" && item != "zlib")
                throw OverlayPackError("'" + item + "' is neither key=value nor raw or zlib");
            if (storageGiven) throw OverlayPackError("raw or zlib may be given once only");
            storageGiven = true;
            entry.storage = item == "zlib" ? Storage::Zlib : Storage::Raw;
            continue;
        }
        if (!seen.insert(key).second) throw OverlayPackError(key + "= is given twice");
        if (key == "name") {
            try {
                entry.name = Utf8ToUtf16(value);
            } catch (const OverlayPackError& error) {
                throw OverlayPackError("name=: " + std::string(error.what()));
            }
            if (entry.name.empty()) throw OverlayPackError("name= is empty");
        } else if (key == "platform") {
            if (value == "x86")
                entry.platform = PlatformX86;
            else if (value == "x64")
                entry.platform = PlatformX64;
            else if (value == "any")
                entry.platform = WildcardCode;
            else
                entry.platform = static_cast<uint32_t>(ParseNumber(key, value, Max32));
        } else if (key == "language") {
            entry.language = value == "any" ? WildcardCode : static_cast<uint32_t>(ParseNumber(key, value, Max32));
        } else if (key == "file") {
            if (value.empty()) throw OverlayPackError("file= is empty");
            entry.file = value;
        } else if (key == "time") {
            if (value == "auto") {
                entry.time = Time::FromFile;
            } else {
                entry.time = Time::Given;
                entry.fileTime = value.find('-') != std::string::npos ? FileTimeFromUtcText(value)
                                                                     : ParseNumber(key, value, UINT64_MAX);
            }
        } else {
            throw OverlayPackError("unknown key '" + key + "' (expected name, platform, language, file or time)");
        }
    }
    for (const char* required : {"name", "platform", "language", "file"}) {
        if (!seen.count(required)) throw OverlayPackError(std::string(required) + "= is missing");
    }
    return entry;
}

} // namespace OverlayPack
