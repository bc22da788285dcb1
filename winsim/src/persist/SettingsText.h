// The form of the machine folder's small text files: comment lines (#),
// [section] lines, and "key = value" lines, keys and values written by
// FieldText. Readers name the file and line of whatever they refuse.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace winsim {

struct SettingsEntry {
    std::u16string key;
    std::string rawValue;  // the text after " = ", as written
    unsigned int line;
};

struct SettingsSection {
    std::string name;
    unsigned int line;
    std::vector<SettingsEntry> entries;
};

class SettingsFile {
public:
    // Throws MachineFolderError naming `label` and the line at fault.
    SettingsFile(std::string label, const std::string& text);

    const std::string& Label() const { return m_label; }
    const std::vector<SettingsSection>& Sections() const { return m_sections; }
    [[noreturn]] void Fail(unsigned int line, const std::string& message) const;

private:
    std::string m_label;
    std::vector<SettingsSection> m_sections;
};

// Reads the entries of one section by key; Finish() refuses keys nobody read
// and a key given twice where one is expected.
class SectionReader {
public:
    SectionReader(const SettingsFile& file, const SettingsSection& section);

    bool Has(const char* key) const;
    // The one entry of the key; null when absent.
    const SettingsEntry* Find(const char* key);
    std::vector<const SettingsEntry*> FindAll(const char* key);

    std::u16string Text(const char* key, const std::u16string& fallback);
    std::uint64_t Number(const char* key, std::uint64_t maximum, std::uint64_t fallback);
    bool Flag(const char* key, bool fallback);
    std::uint64_t Time(const char* key, std::uint64_t fallback);
    // One of the names; answers the number paired with it.
    unsigned int Choice(const char* key, std::initializer_list<std::pair<const char*, unsigned int>> choices,
                        unsigned int fallback);
    // Text of an entry (unquoted); fails at the entry's line when malformed.
    std::u16string TextOf(const SettingsEntry& entry) const;
    // The name of a Windows function: ASCII without blanks, not empty.
    std::string FunctionNameOf(const SettingsEntry& entry) const;

    const std::string& Label() const { return m_file.Label(); }
    // For a section given once at most: fails when `seen` says one came
    // before, and sets it.
    void OnlyOnce(bool& seen) const;
    void Finish() const;
    [[noreturn]] void Fail(const SettingsEntry& entry, const std::string& message) const;
    [[noreturn]] void FailSection(const std::string& message) const;

private:
    const SettingsFile& m_file;
    const SettingsSection& m_section;
    std::vector<bool> m_read;
};

class SettingsWriter {
public:
    // The comment lines at the top of the file.
    explicit SettingsWriter(const std::string& comment);
    void Section(const std::string& name);
    void Set(const std::string& key, const std::u16string& value);
    void Set(const std::u16string& key, const std::u16string& value);
    // A value made only of tokens that never need quotes (numbers, names).
    void SetRaw(const std::string& key, const std::string& value);
    void SetRaw(const std::u16string& key, const std::string& value);
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace winsim
