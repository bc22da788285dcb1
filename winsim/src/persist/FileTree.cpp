#include "persist/FileTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <winsim/FileSystem.h>
#include <winsim/MachineFolder.h>
#include <winsim/NameCompare.h>
#include <winsim/fileapi.h>

#include "files/PathText.h"
#include "persist/FieldText.h"
#include "persist/FileTimeText.h"
#include "persist/VolumeNames.h"
#include "text/Utf8.h"

namespace fs = std::filesystem;

namespace winsim {
namespace FileTree {

namespace {

// --- Saving ------------------------------------------------------------------

std::string NodeLine(const FileNode& node, unsigned int locks)
{
    std::string line = FieldText::Hex32(node.attributes) + " " + FileTimeText::Write(node.creationTime) + " " +
                       FileTimeText::Write(node.lastAccessTime) + " " + FileTimeText::Write(node.lastWriteTime) +
                       " " + std::to_string(node.fileIndex);
    if (!node.IsDirectory() && node.size != node.data.size()) {
        line += " size=" + std::to_string(node.size);
    }
    if (locks != 0) {
        line += " locks=" + std::to_string(locks);
    }
    return line;
}

// A name as the host file system stores it; refused when it could not come
// back the same.
std::string HostName(const FileNode& node, const std::u16string& path)
{
    bool valid = true;
    std::string name = UnitsToUtf8(node.name, &valid);
    if (!valid || !PathText::IsValidComponent(node.name) || node.name.find(u'/') != std::u16string::npos) {
        throw MachineFolderError("the machine cannot be saved: the name of " + UnitsToUtf8(path) +
                                 " cannot be a host file name");
    }
    return name;
}

using HeldLocks = std::map<const FileNode*, unsigned int>;

void SaveNode(const FileNode& node, const std::u16string& path, const fs::path& hostPath, const HeldLocks& held,
              SettingsWriter& writer)
{
    auto heldHere = held.find(&node);
    const unsigned int heldCount = heldHere == held.end() ? 0 : heldHere->second;
    writer.SetRaw(path, NodeLine(node, node.imageLocks > heldCount ? node.imageLocks - heldCount : 0));
    if (!node.IsDirectory()) {
        WriteHostFile(hostPath, node.data);
        return;
    }
    fs::create_directories(hostPath);
    const std::u16string prefix = path == u"\\" ? path : path + u"\\";
    for (const auto& child : node.Children()) {
        // A file deleted while open goes when the process ends; a saved
        // machine is the machine after that.
        if (child->deletePending) {
            continue;
        }
        const std::u16string childPath = prefix + child->name;
        SaveNode(*child, childPath, hostPath / HostName(*child, childPath), held, writer);
    }
}

// --- Loading -----------------------------------------------------------------

struct NodeFields {
    DWORD attributes;
    std::uint64_t created, accessed, written, index;
    bool hasSize = false;
    std::uint64_t size = 0;
    unsigned int locks = 0;
};

NodeFields ParseFields(const SectionReader& reader, const SettingsEntry& entry)
{
    std::istringstream stream(entry.rawValue);
    std::vector<std::string> tokens{std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
    NodeFields fields;
    std::uint64_t attributes = 0;
    if (tokens.size() < 5 || !FieldText::ReadUnsigned(tokens[0], 0xFFFFFFFFu, &attributes) ||
        !FileTimeText::Read(tokens[1], &fields.created) || !FileTimeText::Read(tokens[2], &fields.accessed) ||
        !FileTimeText::Read(tokens[3], &fields.written) || !FieldText::ReadUnsigned(tokens[4], UINT64_MAX, &fields.index)) {
        reader.Fail(entry, "a file reads: path = attributes created accessed written index [size=N] [locks=N]");
    }
    fields.attributes = static_cast<DWORD>(attributes);
    for (std::size_t i = 5; i < tokens.size(); ++i) {
        std::uint64_t value = 0;
        const std::string& token = tokens[i];
        if (token.compare(0, 5, "size=") == 0 && !fields.hasSize &&
            FieldText::ReadUnsigned(token.substr(5), UINT64_MAX, &value)) {
            fields.hasSize = true;
            fields.size = value;
        } else if (token.compare(0, 6, "locks=") == 0 && fields.locks == 0 &&
                   FieldText::ReadUnsigned(token.substr(6), 0xFFFFFFFFu, &value) && value != 0) {
            fields.locks = static_cast<unsigned int>(value);
        } else {
            reader.Fail(entry, "unknown or repeated field \"" + token + "\" (size=N and locks=N are known)");
        }
    }
    return fields;
}

class VolumeLoader {
public:
    VolumeLoader(FileSystem& files, Volume& volume, const fs::path& root, std::uint64_t now)
        : m_files(files), m_volume(volume), m_root(root), m_now(now)
    {
        m_nodes[u"\\"] = volume.RootNode();
    }

    void Listed(const SectionReader& reader, const SettingsEntry& entry)
    {
        const std::u16string& path = entry.key;
        const NodeFields fields = ParseFields(reader, entry);
        const bool directory = (fields.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (path == u"\\") {
            if (!directory) {
                reader.Fail(entry, "the root is a directory");
            }
            Apply(*m_volume.RootNode(), fields);
            return;
        }
        const std::size_t slash = path.rfind(u'\\');
        const std::u16string leaf = slash == std::u16string::npos ? path : path.substr(slash + 1);
        if (path.empty() || path[0] != u'\\' || !PathText::IsValidComponent(leaf) ||
            leaf.find(u'/') != std::u16string::npos) {
            reader.Fail(entry, "a path starts with \\ and names a file, such as \\Windows\\notepad.exe");
        }
        const std::u16string parentPath = slash == 0 ? u"\\" : path.substr(0, slash);
        auto parent = m_nodes.find(Upcase(parentPath));
        if (parent == m_nodes.end() || !parent->second->IsDirectory()) {
            reader.Fail(entry, "its folder is not listed before it");
        }
        if (parent->second->FindChild(leaf)) {
            reader.Fail(entry, "the name is listed twice (names ignore case)");
        }
        const fs::path host = HostPathOf(path);
        std::error_code error;
        const fs::file_status status = fs::status(host, error);
        if (directory ? !fs::is_directory(status) : !fs::is_regular_file(status)) {
            reader.Fail(entry, (directory ? "the folder " : "the file ") + host.string() + " is missing");
        }
        auto node = std::make_shared<FileNode>(&m_volume, leaf, directory, fields.index, fields.created);
        Apply(*node, fields);
        if (!directory) {
            node->data = ReadHostFile(host, reader.Label(), entry.line);
            node->size = node->data.size();
            if (fields.hasSize) {
                if (fields.size < node->data.size()) {
                    reader.Fail(entry, "size=" + std::to_string(fields.size) + " is less than the " +
                                           std::to_string(node->data.size()) + " bytes of " + host.string());
                }
                node->size = fields.size;
            }
        }
        parent->second->AddChild(node);
        m_nodes[Upcase(path)] = node;
        m_listed.insert(host.string());
    }

    // Adds what is in the tree on the host but not in files.txt, in name order.
    void AddUnlisted(const std::string& label)
    {
        std::error_code error;
        if (fs::is_directory(m_root, error)) {
            AddUnlistedBelow(m_root, *m_volume.RootNode(), label);
        }
    }

    std::uint64_t MaxIndex() const
    {
        std::uint64_t max = 0;
        for (const auto& node : m_nodes) {
            max = std::max(max, node.second->fileIndex);
        }
        return max;
    }

private:
    void Apply(FileNode& node, const NodeFields& fields)
    {
        node.attributes = fields.attributes;
        node.creationTime = fields.created;
        node.lastAccessTime = fields.accessed;
        node.lastWriteTime = fields.written;
        node.fileIndex = fields.index;
        node.imageLocks = fields.locks;
    }

    fs::path HostPathOf(const std::u16string& path) const
    {
        fs::path host = m_root;
        for (const std::u16string& part : PathText::Split(path)) {
            host /= UnitsToUtf8(part);
        }
        return host;
    }

    void AddUnlistedBelow(const fs::path& folder, FileNode& directory, const std::string& label)
    {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            entries.push_back(entry.path());
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::path& host : entries) {
            std::shared_ptr<FileNode> node;
            if (m_listed.count(host.string()) != 0) {
                node = directory.FindChild(Utf8ToUnits(host.filename().string()));
            } else {
                bool valid = true;
                std::u16string name = Utf8ToUnits(host.filename().string(), &valid);
                std::error_code error;
                const fs::file_status status = fs::status(host, error);
                const bool isDirectory = fs::is_directory(status);
                if (!valid || !PathText::IsValidComponent(name)) {
                    throw MachineFolderError(label, 0, host.string() + " has no name Windows accepts");
                }
                if (!isDirectory && !fs::is_regular_file(status)) {
                    throw MachineFolderError(label, 0, host.string() + " is neither a file nor a folder");
                }
                if (directory.FindChild(name)) {
                    throw MachineFolderError(label, 0, host.string() + " clashes with a name that differs only in case");
                }
                node = std::make_shared<FileNode>(&m_volume, name, isDirectory, m_files.NextFileIndex(), m_now);
                if (!isDirectory) {
                    node->data = ReadHostFile(host, label, 0);
                    node->size = node->data.size();
                }
                directory.AddChild(node);
            }
            if (node && node->IsDirectory()) {
                AddUnlistedBelow(host, *node, label);
            }
        }
    }

    FileSystem& m_files;
    Volume& m_volume;
    fs::path m_root;
    std::uint64_t m_now;
    std::map<std::u16string, std::shared_ptr<FileNode>> m_nodes;  // upper-cased path -> node
    std::set<std::string> m_listed;                                 // host paths named in files.txt
};

// The fresh machine's system drive holds the default folders; the saved
// tree takes their place.
void ClearSystemDrive(FileSystem& files)
{
    FileNode& systemRoot = *files.Volumes().front()->Root();
    while (!systemRoot.Children().empty()) {
        systemRoot.Unlink(*systemRoot.Children().front());
    }
}

struct RootedVolumes {
    std::map<std::u16string, Volume*> byName;  // upper-cased name -> volume with a root
    std::set<std::string> hostFolders;          // their trees, relative to the machine folder
};

RootedVolumes FindRootedVolumes(const FileSystem& files)
{
    RootedVolumes rooted;
    for (const auto& volume : files.Volumes()) {
        if (volume->Root()) {
            rooted.byName[Upcase(VolumeNames::NameOf(files, *volume))] = volume.get();
            rooted.hostFolders.insert(VolumeNames::HostFolderOf(files, *volume));
        }
    }
    return rooted;
}

// Every tree on the host belongs to a volume.
void CheckHostTrees(const SettingsFile& index, const std::string& folder, const std::set<std::string>& hostFolders)
{
    for (const char* top : {"drives", "shares"}) {
        std::error_code error;
        const fs::path base = fs::path(folder) / top;
        if (!fs::exists(base, error)) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
            const std::string relative = fs::relative(it->path(), folder).generic_string();
            const int depth = top[0] == 'd' ? 0 : 1;
            if (it.depth() == depth) {
                if (hostFolders.count(relative) == 0) {
                    throw MachineFolderError(index.Label(), 0,
                                             relative + " belongs to no drive or share of volumes.txt");
                }
                it.disable_recursion_pending();
            }
        }
    }
}

// Reads files.txt: the next file index, and each listed volume's files
// (checked against the host tree); then adds what the host trees hold
// beyond the list.
class IndexReader {
public:
    IndexReader(const SettingsFile& index, const std::string& folder, FileSystem& files, std::uint64_t now,
                const std::map<std::u16string, Volume*>& volumes)
        : m_index(index), m_folder(folder), m_files(files), m_now(now), m_volumes(volumes)
    {
    }

    void ReadSections()
    {
        for (const SettingsSection& section : m_index.Sections()) {
            SectionReader reader(m_index, section);
            if (section.name == "files") {
                ReadFilesSection(reader);
            } else {
                ReadVolumeSection(reader, section);
            }
        }
    }

    void SetNextIndex()
    {
        if (!m_sawFiles) {
            m_index.Fail(0, "the [files] section with the next file index is missing");
        }
        if (m_nextIndex <= m_maxIndex) {
            m_index.Fail(0, "\"next index\" must be greater than every file's index (" + std::to_string(m_maxIndex) +
                                ")");
        }
        m_files.SetNextFileIndex(m_nextIndex);
    }

    // Volumes without a section get what their host trees hold, too.
    void AddUnlisted()
    {
        for (const auto& volume : m_volumes) {
            if (m_loaded.count(volume.second) == 0) {
                m_loaders.push_back(MakeLoader(*volume.second));
            }
        }
        for (const auto& loader : m_loaders) {
            loader->AddUnlisted(m_index.Label());
        }
    }

private:
    void ReadFilesSection(SectionReader& reader)
    {
        reader.OnlyOnce(m_sawFiles);
        m_nextIndex = reader.Number("next index", UINT64_MAX, 0);
        reader.Finish();
    }

    void ReadVolumeSection(const SectionReader& reader, const SettingsSection& section)
    {
        if (section.name.compare(0, 7, "volume ") != 0) {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        auto found = m_volumes.find(Upcase(Utf8ToUnits(section.name.substr(7))));
        if (found == m_volumes.end()) {
            reader.FailSection("[" + section.name + "] names no drive or share of volumes.txt that has a root");
        }
        if (!m_loaded.insert(found->second).second) {
            reader.FailSection("[" + section.name + "] is given twice");
        }
        m_loaders.push_back(MakeLoader(*found->second));
        for (const SettingsEntry& entry : section.entries) {
            m_loaders.back()->Listed(reader, entry);
        }
        m_maxIndex = std::max(m_maxIndex, m_loaders.back()->MaxIndex());
    }

    std::unique_ptr<VolumeLoader> MakeLoader(Volume& volume)
    {
        return std::make_unique<VolumeLoader>(m_files, volume,
                                              fs::path(m_folder) / VolumeNames::HostFolderOf(m_files, volume), m_now);
    }

    const SettingsFile& m_index;
    const std::string& m_folder;
    FileSystem& m_files;
    std::uint64_t m_now;
    const std::map<std::u16string, Volume*>& m_volumes;
    std::uint64_t m_nextIndex = 0;
    std::uint64_t m_maxIndex = 0;
    bool m_sawFiles = false;
    std::set<Volume*> m_loaded;
    std::vector<std::unique_ptr<VolumeLoader>> m_loaders;
};

}  // namespace

void WriteHostFile(const fs::path& path, const std::vector<unsigned char>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
        throw MachineFolderError(path.string(), 0, "cannot write the file");
    }
}

std::vector<unsigned char> ReadHostFile(const fs::path& path, const std::string& file, unsigned int line)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        throw MachineFolderError(file, line, "cannot read " + path.string());
    }
    return data;
}

std::string Save(const FileSystem& files, const std::string& folder, const HeldLocks& heldLocks)
{
    SettingsWriter writer(
        "The files of each volume: path = attributes created accessed written index, then\n"
        "size=N when the file is longer than its stored bytes (the rest reads as zeros)\n"
        "and locks=N while it is an image in use. The contents are the trees under\n"
        "drives and shares; a line's order is its place in its folder.");
    writer.Section("files");
    writer.SetRaw("next index", std::to_string(files.PeekNextFileIndex()));
    for (const auto& volume : files.Volumes()) {
        if (!volume->Root()) {
            continue;
        }
        writer.Section("volume " + UnitsToUtf8(VolumeNames::NameOf(files, *volume)));
        SaveNode(*volume->Root(), u"\\", fs::path(folder) / VolumeNames::HostFolderOf(files, *volume), heldLocks,
                 writer);
    }
    return writer.Text();
}

void Load(const SettingsFile& index, const std::string& folder, FileSystem& files, std::uint64_t now)
{
    ClearSystemDrive(files);
    const RootedVolumes volumes = FindRootedVolumes(files);
    CheckHostTrees(index, folder, volumes.hostFolders);

    IndexReader reader(index, folder, files, now, volumes.byName);
    reader.ReadSections();
    reader.SetNextIndex();
    reader.AddUnlisted();
}

}  // namespace FileTree
}  // namespace winsim
