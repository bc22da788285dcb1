// The registry as text in regedit's export form ("Windows Registry Editor
// Version 5.00"), which is how a saved machine keeps it.
//
// The lines are regedit's: the header, a blank line, then each key as a
// "[HKEY_...\path]" line followed by its values and a blank line, keys in
// tree order (HKEY_CURRENT_USER first, as regedit exports "All"); values as
// "name"="text" (with \\ and \" escapes), @= for the default value,
// dword:0000000a, hex:.., hex(2):.., hex(7):.., hex(b):.. and hex(N):.. for
// other types, long hex lists wrapped with ",\" at regedit's column rule.
//
// Unlike regedit, the file is UTF-8 without a byte-order mark and its lines
// end in LF (a UTF-8 BOM and CRLF are accepted when reading). So that nothing
// is lost, a REG_SZ value is written as text only when it is exactly one
// terminated string that the text form can carry; otherwise as hex(1):.. .
// Key times and volatility are not kept.
#pragma once

#include <stdexcept>
#include <string>

#include <winsim/Registry.h>

namespace winsim {

// A file that cannot be read (with the line at fault, 0 for the file as a
// whole), or a registry that the text form cannot carry.
class RegistryFileError : public std::runtime_error {
public:
    RegistryFileError(unsigned int line, const std::string& message);
    unsigned int Line() const { return m_line; }

private:
    unsigned int m_line;
};

std::string WriteRegistryText(const Registry& registry);
// Reads into a new model and takes it over only when the whole text is
// sound: a failed read leaves `registry` as it was.
void ReadRegistryText(const std::string& text, Registry& registry);

void SaveRegistryFile(const Registry& registry, const std::string& path);
void LoadRegistryFile(const std::string& path, Registry& registry);

}  // namespace winsim
