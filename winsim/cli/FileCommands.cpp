// put, mkdir, delete, lock and unlock: arranging the machine's files.
#include <cstdio>
#include <fstream>
#include <iterator>

#include <winsim/fileapi.h>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "FileAttributes.h"
#include "files/PathText.h"
#include "persist/FileTimeText.h"

namespace winsim {
namespace Cli {

namespace {

bool IsRoot(const FileSystem& files, const std::u16string& path)
{
    const FileLocation location = files.Locate(path);
    return location.error == 0 && !location.parent;
}

// Refuses a path whose volume is missing, whose names Windows would refuse,
// or that runs through a file; folders on the way may be missing.
void CheckCanCreate(const FileSystem& files, const std::u16string& path)
{
    std::vector<std::u16string> ancestors;
    for (std::u16string step = path;; step = PathText::ParentOf(step)) {
        ancestors.push_back(step);
        if (PathText::ParentOf(step) == step) {
            break;
        }
    }
    const FileLocation root = files.Locate(ancestors.back());
    if (root.error != 0 || !root.node) {
        throw CommandError("the machine has no volume " + Utf8(ancestors.back()));
    }
    bool missing = false;  // from here on the folders are made
    for (auto step = ancestors.rbegin() + 1; step != ancestors.rend(); ++step) {
        if (!PathText::IsValidComponent(PathText::LeafOf(*step))) {
            throw CommandError("\"" + Utf8(PathText::LeafOf(*step)) + "\" is not a name Windows accepts");
        }
        if (missing) {
            continue;
        }
        const FileLocation location = files.Locate(*step);
        if (location.error != 0) {
            throw CommandError(Utf8(*step) + " cannot be reached (error " + std::to_string(location.error) + ")");
        }
        if (!location.node) {
            missing = true;
        } else if (step + 1 != ancestors.rend() && !location.node->IsDirectory()) {
            throw CommandError(Utf8(*step) + " is a file, not a folder");
        }
    }
}

bool HoldsImageInUse(const FileNode& node)
{
    if (node.imageLocks != 0) {
        return true;
    }
    for (const auto& child : node.Children()) {
        if (HoldsImageInUse(*child)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<FileNode> Existing(const FileSystem& files, const std::u16string& path)
{
    std::shared_ptr<FileNode> node = files.Find(path);
    if (!node) {
        throw CommandError(Utf8(path) + ": no such file or folder on the machine");
    }
    return node;
}

std::vector<unsigned char> ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw CommandError("cannot read " + path);
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw CommandError("cannot read " + path);
    }
    return bytes;
}

// A command of DIR PATH that changes the machine's files: `change` does it
// on the machine loaded from DIR, which is then saved.
template <class Change>
int ChangeFiles(Arguments& arguments, Change change)
{
    const CommandTarget target = OpenTarget(arguments, true);
    change(target.machine->files, target.path);
    KeepMachine(*target.machine, target.folder);
    return 0;
}

}  // namespace

int RunPut(const Words& words)
{
    Arguments arguments(words, {}, {"--from", "--text", "--size", "--attributes", "--time"});
    const std::string folder = arguments.Next("DIR");
    const std::u16string path = MachinePath(arguments.Next("PATH"));
    arguments.Done();
    if (arguments.Has("--from") && arguments.Has("--text")) {
        throw UsageError("--from and --text go alone");
    }
    std::vector<unsigned char> data;
    if (arguments.Has("--from")) {
        data = ReadHostFile(arguments.Value("--from"));
    } else if (arguments.Has("--text")) {
        const std::string& text = arguments.Value("--text");
        Units(text, "--text");  // refuses what is not UTF-8
        data.assign(text.begin(), text.end());
    }
    std::uint64_t size = data.size();
    if (arguments.Has("--size")) {
        size = Number(arguments.Value("--size"), 1ull << 40, "--size");
        if (size < data.size()) {
            throw UsageError("--size is less than the " + std::to_string(data.size()) + " bytes given");
        }
    }
    const DWORD attributes = arguments.Has("--attributes") ? ParseAttributeLetters(arguments.Value("--attributes")) : 0;
    std::uint64_t time = 0;
    if (arguments.Has("--time") && !FileTimeText::Read(arguments.Value("--time"), &time)) {
        throw UsageError("--time takes a time such as 2020-01-01T12:00:00Z (UTC)");
    }
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    FileSystem& files = machine->files;
    if (IsRoot(files, path)) {
        throw UsageError("PATH names a file, not a drive");
    }
    CheckCanCreate(files, path);
    std::shared_ptr<FileNode> node = files.Find(path);
    if (node && node->IsDirectory()) {
        throw CommandError(Utf8(path) + " is a folder");
    }
    if (node && node->imageLocks != 0) {
        throw CommandError(Utf8(path) + " is an image in use (unlock it first)");
    }
    FileNode& file = files.MakeFile(path, data);
    file.size = size;
    file.lastAccessTime = file.lastWriteTime;
    if (arguments.Has("--attributes")) {
        file.attributes = attributes;
    }
    if (arguments.Has("--time")) {
        file.creationTime = file.lastAccessTime = file.lastWriteTime = time;
    }
    KeepMachine(*machine, folder);
    return 0;
}

int RunMkdir(const Words& words)
{
    Arguments arguments(words, {}, {});
    return ChangeFiles(arguments, [](FileSystem& files, const std::u16string& path) {
        CheckCanCreate(files, path);
        if (files.Exists(path)) {
            throw CommandError(Utf8(path) + " already exists");
        }
        files.MakeDirectory(path);
    });
}

int RunDelete(const Words& words)
{
    Arguments arguments(words, {"--recursive"}, {});
    const bool recursive = arguments.Flag("--recursive");
    return ChangeFiles(arguments, [recursive](FileSystem& files, const std::u16string& path) {
        std::shared_ptr<FileNode> node = Existing(files, path);
        if (!node->Parent()) {
            throw CommandError("a drive's root cannot be deleted");
        }
        if (node->IsDirectory() && !node->Children().empty() && !recursive) {
            throw CommandError(Utf8(path) + " is not empty (--recursive deletes it with what it holds)");
        }
        if (HoldsImageInUse(*node)) {
            throw CommandError(Utf8(path) + (node->imageLocks ? " is" : " holds") + " an image in use (unlock it first)");
        }
        node->Parent()->Unlink(*node);
    });
}

int RunLock(const Words& words)
{
    Arguments arguments(words, {}, {});
    return ChangeFiles(arguments, [](FileSystem& files, const std::u16string& path) {
        if (Existing(files, path)->IsDirectory()) {
            throw CommandError(Utf8(path) + " is a folder; only files are images");
        }
        files.LockImage(path);
    });
}

int RunUnlock(const Words& words)
{
    Arguments arguments(words, {}, {});
    return ChangeFiles(arguments, [](FileSystem& files, const std::u16string& path) {
        Existing(files, path);
        if (!files.UnlockImage(path)) {
            throw CommandError(Utf8(path) + " is not an image in use");
        }
    });
}

}  // namespace Cli
}  // namespace winsim
