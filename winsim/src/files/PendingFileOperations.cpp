// The renames and deletions that wait for the next boot, kept where Windows
// keeps them: the Session Manager's PendingFileRenameOperations value.
#include <winsim/FileSystem.h>

#include <winsim/fileapi.h>
#include <winsim/winreg.h>

#include "files/PathText.h"

namespace winsim {

namespace {

const char16_t kSessionManager[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char16_t kValueName[] = u"PendingFileRenameOperations";

// The value's strings. Data written without the final empty string, or
// with a last string left unterminated, reads the same.
std::vector<std::u16string> SplitStrings(const std::vector<BYTE>& data)
{
    std::vector<std::u16string> strings;
    std::u16string current;
    const std::u16string units = BytesToUnits(data);
    for (char16_t unit : units) {
        if (unit == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(unit);
        }
    }
    if (!current.empty()) {
        strings.push_back(current);
    }
    return strings;
}

// Pairs of source and target; an empty source ends the list (the
// terminating empty string of the multi-string).
std::vector<std::u16string> Pairs(const std::vector<std::u16string>& strings)
{
    std::vector<std::u16string> pairs;
    for (std::size_t at = 0; at < strings.size(); at += 2) {
        if (strings[at].empty()) {
            break;
        }
        pairs.push_back(strings[at]);
        pairs.push_back(at + 1 < strings.size() ? strings[at + 1] : std::u16string());
    }
    return pairs;
}

}  // namespace

std::vector<std::u16string> FileSystem::PendingFileRenameOperations() const
{
    const std::shared_ptr<Registry::Key> key = m_registry.FindKey(kSessionManager);
    const Registry::Value* value = key ? key->FindValue(kValueName) : nullptr;
    return value ? Pairs(SplitStrings(value->data)) : std::vector<std::u16string>();
}

std::vector<PendingFileOperation> FileSystem::PendingOperations() const
{
    std::vector<PendingFileOperation> operations;
    const std::vector<std::u16string> pairs = PendingFileRenameOperations();
    for (std::size_t at = 0; at + 1 < pairs.size(); at += 2) {
        PendingFileOperation operation{PathText::Win32PathOfNtTarget(pairs[at]), u"", false};
        std::u16string target = pairs[at + 1];
        if (!target.empty() && target[0] == u'!') {
            operation.replaceExisting = true;
            target.erase(0, 1);
        }
        operation.target = PathText::Win32PathOfNtTarget(target);
        operations.push_back(operation);
    }
    return operations;
}

void FileSystem::SchedulePendingOperation(const PendingFileOperation& operation)
{
    std::vector<std::u16string> strings = PendingFileRenameOperations();
    strings.push_back(PathText::NtTargetOf(operation.source));
    strings.push_back(operation.target.empty()
                          ? std::u16string()
                          : (operation.replaceExisting ? u"!" : u"") + PathText::NtTargetOf(operation.target));
    // Each string with its null, then the empty string that ends the list.
    std::u16string units;
    for (const std::u16string& text : strings) {
        units += text;
        units.push_back(0);
    }
    units.push_back(0);
    const std::shared_ptr<Registry::Key> key = m_registry.CreateKey(kSessionManager);
    key->SetValue(kValueName, REG_MULTI_SZ, UnitBytes(units, false));
    key->Touch(m_clock.SystemTime());
}

void FileSystem::RunPendingOperations()
{
    const std::vector<PendingFileOperation> pending = PendingOperations();
    if (const std::shared_ptr<Registry::Key> key = m_registry.FindKey(kSessionManager)) {
        if (key->DeleteValue(kValueName)) {
            key->Touch(m_clock.SystemTime());
        }
    }
    for (const PendingFileOperation& operation : pending) {
        RunPendingOperation(operation);
    }
}

void FileSystem::RunPendingOperation(const PendingFileOperation& operation)
{
    // The session manager works on the volumes as the boot finds them: an
    // operation that no longer applies is skipped, as Windows skips it.
    FileLocation source = Locate(operation.source);
    if (source.error != 0 || !source.node || !source.parent) {
        return;
    }
    FileNode& node = *source.node;
    if (operation.target.empty()) {
        if ((node.attributes & FILE_ATTRIBUTE_READONLY) || (node.IsDirectory() && !node.Children().empty())) {
            return;
        }
        source.parent->Unlink(node);
        return;
    }
    FileLocation target = Locate(operation.target);
    if (target.error != 0 || !target.parent || target.volume != source.volume) {
        return;
    }
    if (target.node && target.node != source.node) {
        if (!operation.replaceExisting || target.node->IsDirectory() ||
            (target.node->attributes & FILE_ATTRIBUTE_READONLY)) {
            return;
        }
        target.parent->Unlink(*target.node);
    }
    std::shared_ptr<FileNode> moved = source.parent->Unlink(node);
    moved->name = target.leafName;
    target.parent->AddChild(moved);
}

}  // namespace winsim
