// version.dll: VerQueryValueW and VerQueryValueA find a value in a version
// block that GetFileVersionInfoW filled.
#include <windows.h>

#include <string>

#include "ApiEntry.h"
#include "files/Win32Path.h"
#include "text/Windows1252.h"
#include "version/VersionBlocks.h"
#include "version/VersionQueryRoom.h"

namespace {

using winsim::Fail;

// The node at the path, with the error Windows reports for a missing one.
bool FindNode(winsim::Machine& machine, LPCVOID block, const std::u16string& path, LPVOID* buffer,
              winsim::VersionNode& node)
{
    if (!block || !buffer) {
        return Fail(machine, ERROR_INVALID_PARAMETER, false);
    }
    if (!winsim::FindVersionNode(static_cast<const unsigned char*>(block), path, node)) {
        return Fail(machine, ERROR_RESOURCE_TYPE_NOT_FOUND, false);
    }
    return true;
}

// A node without a value answers its value's place and a length of 0.
BOOL Answer(winsim::Machine& machine, const void* value, std::size_t length, LPVOID* buffer, PUINT size)
{
    *buffer = const_cast<void*>(value);
    if (size) {
        *size = static_cast<UINT>(length);
    }
    machine.process.lastError = ERROR_SUCCESS;
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT size)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::VersionNode node;
    if (!FindNode(machine, block, subBlock ? std::u16string(subBlock) : std::u16string(), buffer, node)) {
        return FALSE;
    }
    return Answer(machine, static_cast<const unsigned char*>(block) + node.valueOffset, node.valueLength, buffer,
                  size);
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT size)
{
    WINSIM_API_ENTRY(FALSE);
    winsim::VersionNode node;
    if (!FindNode(machine, block, subBlock ? winsim::AnsiToUnits(subBlock) : std::u16string(), buffer, node)) {
        return FALSE;
    }
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(block));
    if (!node.isText || node.valueLength == 0) {
        return Answer(machine, bytes + node.valueOffset, node.valueLength, buffer, size);
    }
    // Text is answered in the ANSI code page, in the room after the block.
    char* place = winsim::AnsiTextPlace(bytes, node);
    if (!place) {
        return Fail(machine, ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::u16string text;
    for (std::size_t i = 0; i < node.valueLength; ++i) {
        const unsigned char* unit = bytes + node.valueOffset + 2 * i;
        text.push_back(static_cast<char16_t>(unit[0] | (unit[1] << 8)));
    }
    const std::string ansi = winsim::UnitsToAnsi(text);
    ansi.copy(place, ansi.size());
    place[ansi.size()] = '\0';
    return Answer(machine, place, node.valueLength, buffer, size);
}

}  // extern "C"
