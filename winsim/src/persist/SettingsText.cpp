#include "persist/SettingsText.h"

#include <winsim/MachineFolder.h>

#include "persist/FieldText.h"
#include "persist/FileTimeText.h"

namespace winsim {

namespace {

std::string Trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return std::string();
    }
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The end of a quoted field that starts at text[0], or npos.
std::size_t QuotedEnd(const std::string& text)
{
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

std::string Narrow(const std::u16string& key)
{
    return FieldText::Write(key, true);
}

}  // namespace

SettingsFile::SettingsFile(std::string label, const std::string& text) : m_label(std::move(label))
{
    std::size_t start = 0;
    unsigned int lineNumber = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) {
                Fail(lineNumber, "a section line reads [name]");
            }
            m_sections.push_back(SettingsSection{Trim(line.substr(1, line.size() - 2)), lineNumber, {}});
            continue;
        }
        if (m_sections.empty()) {
            Fail(lineNumber, "a setting before the first [section]");
        }
        std::string keyText;
        std::string rest;
        if (line[0] == '"') {
            std::size_t close = QuotedEnd(line);
            if (close == std::string::npos) {
                Fail(lineNumber, "the quoted name has no closing quote");
            }
            keyText = line.substr(0, close + 1);
            rest = Trim(line.substr(close + 1));
        } else {
            std::size_t equals = line.find('=');
            keyText = Trim(line.substr(0, equals));
            rest = equals == std::string::npos ? std::string() : line.substr(equals);
        }
        if (rest.empty() || rest[0] != '=') {
            Fail(lineNumber, "expected \"name = value\"");
        }
        SettingsEntry entry;
        entry.line = lineNumber;
        entry.rawValue = Trim(rest.substr(1));
        std::string error;
        if (keyText.empty() || !FieldText::Read(keyText, &entry.key, &error)) {
            Fail(lineNumber, keyText.empty() ? "a setting without a name" : "bad name: " + error);
        }
        m_sections.back().entries.push_back(std::move(entry));
    }
}

void SettingsFile::Fail(unsigned int line, const std::string& message) const
{
    throw MachineFolderError(m_label, line, message);
}

SectionReader::SectionReader(const SettingsFile& file, const SettingsSection& section)
    : m_file(file), m_section(section), m_read(section.entries.size(), false)
{
}

bool SectionReader::Has(const char* key) const
{
    std::u16string wanted(key, key + std::char_traits<char>::length(key));
    for (const SettingsEntry& entry : m_section.entries) {
        if (entry.key == wanted) {
            return true;
        }
    }
    return false;
}

std::vector<const SettingsEntry*> SectionReader::FindAll(const char* key)
{
    std::u16string wanted(key, key + std::char_traits<char>::length(key));
    std::vector<const SettingsEntry*> found;
    for (std::size_t i = 0; i < m_section.entries.size(); ++i) {
        if (m_section.entries[i].key == wanted) {
            m_read[i] = true;
            found.push_back(&m_section.entries[i]);
        }
    }
    return found;
}

const SettingsEntry* SectionReader::Find(const char* key)
{
    std::vector<const SettingsEntry*> found = FindAll(key);
    if (found.size() > 1) {
        Fail(*found[1], std::string("\"") + key + "\" is given twice in [" + m_section.name + "]");
    }
    return found.empty() ? nullptr : found.front();
}

std::u16string SectionReader::TextOf(const SettingsEntry& entry) const
{
    std::u16string value;
    std::string error;
    if (!FieldText::Read(entry.rawValue, &value, &error)) {
        Fail(entry, "bad value of \"" + Narrow(entry.key) + "\": " + error);
    }
    return value;
}

std::string SectionReader::FunctionNameOf(const SettingsEntry& entry) const
{
    const std::u16string name = TextOf(entry);
    std::string ascii;
    for (char16_t unit : name) {
        if (unit <= u' ' || unit >= 0x7F) {
            Fail(entry, "a function name is ASCII without blanks");
        }
        ascii.push_back(static_cast<char>(unit));
    }
    if (ascii.empty()) {
        Fail(entry, "the function name is empty");
    }
    return ascii;
}

std::u16string SectionReader::Text(const char* key, const std::u16string& fallback)
{
    const SettingsEntry* entry = Find(key);
    return entry ? TextOf(*entry) : fallback;
}

std::uint64_t SectionReader::Number(const char* key, std::uint64_t maximum, std::uint64_t fallback)
{
    const SettingsEntry* entry = Find(key);
    if (!entry) {
        return fallback;
    }
    std::uint64_t value = 0;
    if (!FieldText::ReadUnsigned(entry->rawValue, maximum, &value)) {
        Fail(*entry, std::string("\"") + key + "\" must be a number from 0 to " + std::to_string(maximum));
    }
    return value;
}

bool SectionReader::Flag(const char* key, bool fallback)
{
    return Choice(key, {{"yes", 1}, {"no", 0}}, fallback ? 1 : 0) != 0;
}

std::uint64_t SectionReader::Time(const char* key, std::uint64_t fallback)
{
    const SettingsEntry* entry = Find(key);
    if (!entry) {
        return fallback;
    }
    std::uint64_t value = 0;
    if (!FileTimeText::Read(entry->rawValue, &value)) {
        Fail(*entry, std::string("\"") + key + "\" must be a time such as 2020-01-01T00:00:00.0000000Z");
    }
    return value;
}

unsigned int SectionReader::Choice(const char* key,
                                   std::initializer_list<std::pair<const char*, unsigned int>> choices,
                                   unsigned int fallback)
{
    const SettingsEntry* entry = Find(key);
    if (!entry) {
        return fallback;
    }
    std::string names;
    for (const auto& choice : choices) {
        if (entry->rawValue == choice.first) {
            return choice.second;
        }
        names += names.empty() ? "" : ", ";
        names += choice.first;
    }
    Fail(*entry, std::string("\"") + key + "\" must be one of " + names);
}

void SectionReader::OnlyOnce(bool& seen) const
{
    if (seen) {
        FailSection("[" + m_section.name + "] is given twice");
    }
    seen = true;
}

void SectionReader::Finish() const
{
    for (std::size_t i = 0; i < m_read.size(); ++i) {
        if (!m_read[i]) {
            Fail(m_section.entries[i],
                 "unknown setting \"" + Narrow(m_section.entries[i].key) + "\" in [" + m_section.name + "]");
        }
    }
}

void SectionReader::Fail(const SettingsEntry& entry, const std::string& message) const
{
    m_file.Fail(entry.line, message);
}

void SectionReader::FailSection(const std::string& message) const
{
    m_file.Fail(m_section.line, message);
}

SettingsWriter::SettingsWriter(const std::string& comment)
{
    std::size_t start = 0;
    while (start <= comment.size()) {
        std::size_t end = comment.find('\n', start);
        m_text += "# " + comment.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

void SettingsWriter::Section(const std::string& name)
{
    m_text += "\n[" + name + "]\n";
}

void SettingsWriter::Set(const std::string& key, const std::u16string& value)
{
    SetRaw(key, FieldText::Write(value));
}

void SettingsWriter::Set(const std::u16string& key, const std::u16string& value)
{
    SetRaw(key, FieldText::Write(value));
}

void SettingsWriter::SetRaw(const std::string& key, const std::string& value)
{
    m_text += value.empty() ? key + " =\n" : key + " = " + value + "\n";
}

void SettingsWriter::SetRaw(const std::u16string& key, const std::string& value)
{
    SetRaw(FieldText::Write(key, true), value);
}

}  // namespace winsim
