// FindFirstFileW/A, FindNextFileW/A and FindClose: searches of one directory
// with * and ? wildcards. A search is a snapshot of the names that matched.
#include <windows.h>

#include <cstring>

#include <winsim/NameCompare.h>

#include "ApiEntry.h"
#include "files/FileObjects.h"
#include "files/PathText.h"
#include "files/Win32Path.h"
#include "text/Windows1252.h"

namespace {

using winsim::Fail;

WIN32_FIND_DATAW EntryFor(const winsim::FileNode& node, const std::u16string& name)
{
    WIN32_FIND_DATAW data;
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = node.attributes == 0 ? FILE_ATTRIBUTE_NORMAL : node.attributes;
    data.ftCreationTime = winsim::ToFileTime(node.creationTime);
    data.ftLastAccessTime = winsim::ToFileTime(node.lastAccessTime);
    data.ftLastWriteTime = winsim::ToFileTime(node.lastWriteTime);
    data.nFileSizeHigh = static_cast<DWORD>(node.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(node.size);
    std::size_t length = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
    name.copy(data.cFileName, length);
    return data;
}

bool IsValidPattern(const std::u16string& pattern)
{
    std::u16string withoutWildcards;
    for (char16_t unit : pattern) {
        withoutWildcards.push_back(unit == u'*' || unit == u'?' ? u'x' : unit);
    }
    return winsim::PathText::IsValidComponent(withoutWildcards) || pattern == u"." || pattern == u"..";
}

void ToAnsi(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* narrow)
{
    std::memset(narrow, 0, sizeof(*narrow));
    narrow->dwFileAttributes = wide.dwFileAttributes;
    narrow->ftCreationTime = wide.ftCreationTime;
    narrow->ftLastAccessTime = wide.ftLastAccessTime;
    narrow->ftLastWriteTime = wide.ftLastWriteTime;
    narrow->nFileSizeHigh = wide.nFileSizeHigh;
    narrow->nFileSizeLow = wide.nFileSizeLow;
    std::string name = winsim::UnitsToAnsi(wide.cFileName);
    std::strncpy(narrow->cFileName, name.c_str(), MAX_PATH - 1);
}

}  // namespace

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData)
{
    WINSIM_API_ENTRY(INVALID_HANDLE_VALUE);
    if (!findFileData) {
        return Fail(machine, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    winsim::Win32Path path = winsim::ParseWin32Path(machine, fileName);
    if (path.error != 0) {
        return Fail(machine, path.error, INVALID_HANDLE_VALUE);
    }
    if (path.isDevice || path.trailingSeparator) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    std::u16string pattern = winsim::PathText::LeafOf(path.fullPath);
    if (pattern.empty()) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    if (!IsValidPattern(pattern)) {
        return Fail(machine, ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    }
    winsim::FileLocation directory = machine.files.Locate(winsim::PathText::ParentOf(path.fullPath));
    if (directory.error != 0) {
        return Fail(machine, directory.error, INVALID_HANDLE_VALUE);
    }
    if (!directory.node || !directory.node->IsDirectory()) {
        return Fail(machine, ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    }

    auto search = std::make_shared<winsim::FindObject>();
    const winsim::FileNode& folder = *directory.node;
    // Every folder but a root lists itself and its parent first.
    if (folder.Parent()) {
        if (winsim::MatchesPattern(u".", pattern)) {
            search->entries.push_back(EntryFor(folder, u"."));
        }
        if (winsim::MatchesPattern(u"..", pattern)) {
            search->entries.push_back(EntryFor(*folder.Parent(), u".."));
        }
    }
    for (const auto& child : folder.Children()) {
        if (winsim::MatchesPattern(child->name, pattern)) {
            search->entries.push_back(EntryFor(*child, child->name));
        }
    }
    if (search->entries.empty()) {
        return Fail(machine, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    *findFileData = search->entries[0];
    search->next = 1;
    return machine.handles.Insert(search);
}

BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData)
{
    WINSIM_API_ENTRY(FALSE);
    std::shared_ptr<winsim::FindObject> search = machine.handles.FindAs<winsim::FindObject>(findFile);
    if (!search) {
        return Fail(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    if (search->next >= search->entries.size()) {
        return Fail(machine, ERROR_NO_MORE_FILES, FALSE);
    }
    *findFileData = search->entries[search->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE findFile)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.handles.FindAs<winsim::FindObject>(findFile)) {
        return Fail(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    machine.handles.Close(findFile);
    return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findFileData)
{
    WINSIM_API_ENTRY(INVALID_HANDLE_VALUE);
    if (!findFileData) {
        return Fail(machine, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    std::u16string name = fileName ? winsim::AnsiToUnits(fileName) : u"";
    WIN32_FIND_DATAW wide;
    HANDLE search = FindFirstFileW(fileName ? name.c_str() : nullptr, &wide);
    if (search != INVALID_HANDLE_VALUE) {
        ToAnsi(wide, findFileData);
    }
    return search;
}

BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findFileData)
{
    WINSIM_API_ENTRY(FALSE);
    WIN32_FIND_DATAW wide;
    if (!FindNextFileW(findFile, &wide)) {
        return FALSE;
    }
    ToAnsi(wide, findFileData);
    return TRUE;
}

}  // extern "C"
