// dir: a folder of the machine with names, sizes, attributes and times.
#include <algorithm>
#include <cstdio>

#include <winsim/NameCompare.h>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "FileAttributes.h"
#include "files/PathText.h"
#include "persist/FileTimeText.h"

namespace winsim {
namespace Cli {

namespace {

void PrintEntry(const FileNode& node)
{
    std::string size = node.IsDirectory() ? "<DIR>" : std::to_string(node.size);
    std::printf("%s  %s  %s  %s  %14s  %s%s\n", AttributeLetters(node.attributes).c_str(),
                FileTimeText::WriteShort(node.creationTime).c_str(), FileTimeText::WriteShort(node.lastWriteTime).c_str(),
                FileTimeText::WriteShort(node.lastAccessTime).c_str(), size.c_str(), Utf8(node.name).c_str(),
                node.imageLocks ? "  (image in use)" : "");
}

}  // namespace

int RunDir(const Words& words)
{
    Arguments arguments(words, {}, {});
    const CommandTarget target = OpenTarget(arguments, true);
    const std::u16string& path = target.path;
    const FileLocation location = target.machine->files.Locate(path);
    if (location.error != 0 || !location.node) {
        throw CommandError(Utf8(path) + ": no such file or folder on the machine");
    }
    std::vector<std::shared_ptr<FileNode>> entries;
    std::u16string listed = path;
    if (location.node->IsDirectory()) {
        entries = location.node->Children();
    } else {
        entries.push_back(location.node);
        listed = PathText::ParentOf(path);
    }
    std::sort(entries.begin(), entries.end(), [](const std::shared_ptr<FileNode>& a, const std::shared_ptr<FileNode>& b) {
        return Upcase(a->name) < Upcase(b->name);
    });
    std::printf(" Directory of %s\n\n", Utf8(listed).c_str());
    std::printf("RHSDA  Created              Written              Accessed                       Size  Name\n");
    std::uint64_t bytes = 0;
    std::size_t files = 0;
    std::size_t folders = 0;
    for (const auto& node : entries) {
        PrintEntry(*node);
        if (node->IsDirectory()) {
            ++folders;
        } else {
            ++files;
            bytes += node->size;
        }
    }
    std::printf("\n%zu file(s), %llu bytes; %zu folder(s)\n", files, static_cast<unsigned long long>(bytes), folders);
    return 0;
}

}  // namespace Cli
}  // namespace winsim
