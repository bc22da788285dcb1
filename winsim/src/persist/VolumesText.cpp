// volumes.txt: the drives and shares in the order they were added (which
// gives each its device number and serial), the DOS-device stacks (SUBST
// drives), and the renames and deletions waiting for the next boot.
#include <winsim/Machine.h>
#include <winsim/NameCompare.h>

#include "files/PathText.h"
#include "persist/DriveTypeNames.h"
#include "persist/MachineParts.h"
#include "persist/VolumeNames.h"

namespace winsim {
namespace MachineParts {

namespace {

bool IsFullPath(const std::u16string& path)
{
    bool drive = path.size() >= 3 && PathText::IsDriveLetter(path[0]) && path[1] == u':' && path[2] == u'\\';
    return drive || PathText::IsUnc(path);
}

// "C:" or "c" -> 'C'; 0 when the text is not a drive letter.
char16_t ParseLetter(const std::u16string& text)
{
    if ((text.size() == 1 || (text.size() == 2 && text[1] == u':')) && PathText::IsDriveLetter(text[0])) {
        return UpcaseUnit(text[0]);
    }
    return 0;
}

// The letter of a [drive] or [share]; 0 for a share without one. A drive
// must have one.
char16_t ReadLetter(SectionReader& reader, const SettingsEntry* letterEntry, bool isShare)
{
    char16_t letter = 0;
    if (letterEntry) {
        letter = ParseLetter(reader.TextOf(*letterEntry));
        if (!letter) {
            reader.Fail(*letterEntry, "\"letter\" is a drive letter such as D:");
        }
    } else if (!isShare) {
        reader.FailSection("a [drive] needs its \"letter\"");
    }
    return letter;
}

// Every machine starts with its system drive; the first volume listed must
// be that drive, which is there already.
Volume& SystemDrive(SectionReader& reader, FileSystem& files, bool isShare, char16_t letter)
{
    DriveType type = DriveType::Unknown;
    const SettingsEntry* typeEntry = reader.Find("type");
    if (isShare || letter != u'C' || !typeEntry || !DriveTypeFromName(typeEntry->rawValue.c_str(), &type) ||
        type != DriveType::Fixed) {
        reader.FailSection("the first volume is the fixed drive C:");
    }
    return *files.Volumes().front();
}

void RefuseTakenLetter(SectionReader& reader, const FileSystem& files, char16_t letter,
                       const SettingsEntry& letterEntry)
{
    if (!files.DosDeviceTargets(std::u16string(1, letter) + u":").empty()) {
        reader.Fail(letterEntry, "the drive letter is taken by an earlier volume");
    }
}

Volume& AddShare(SectionReader& reader, FileSystem& files, char16_t letter, const SettingsEntry* letterEntry)
{
    const SettingsEntry* pathEntry = reader.Find("path");
    std::vector<std::u16string> parts;
    std::u16string path;
    if (pathEntry) {
        path = reader.TextOf(*pathEntry);
        parts = PathText::Split(path.size() > 2 ? path.substr(2) : std::u16string());
    }
    if (!pathEntry || !PathText::IsUnc(path) || parts.size() != 2) {
        reader.FailSection("a [share] needs its \"path\", such as \\\\server\\share");
    }
    if (files.ShareVolume(parts[0], parts[1])) {
        reader.Fail(*pathEntry, "the share is listed twice");
    }
    if (letter) {
        RefuseTakenLetter(reader, files, letter, *letterEntry);
    }
    return files.AddShare(parts[0], parts[1], letter);
}

Volume& AddDrive(SectionReader& reader, FileSystem& files, char16_t letter, const SettingsEntry& letterEntry)
{
    DriveType type = DriveType::Unknown;
    const SettingsEntry* typeEntry = reader.Find("type");
    if (!typeEntry || !DriveTypeFromName(typeEntry->rawValue.c_str(), &type) || type == DriveType::Remote) {
        reader.FailSection("a [drive] needs its \"type\": fixed, removable, cdrom, ramdisk, none or unknown");
    }
    RefuseTakenLetter(reader, files, letter, letterEntry);
    return files.AddDrive(letter, type);
}

// One [drive] or [share] section; `first` for the first volume listed.
void ReadVolume(SectionReader& reader, bool isShare, bool first, FileSystem& files)
{
    const SettingsEntry* letterEntry = reader.Find("letter");
    const char16_t letter = ReadLetter(reader, letterEntry, isShare);
    const std::u16string label = reader.Text("label", u"");
    Volume* volume = nullptr;
    if (first) {
        volume = &SystemDrive(reader, files, isShare, letter);
    } else if (isShare) {
        volume = &AddShare(reader, files, letter, letterEntry);
    } else {
        volume = &AddDrive(reader, files, letter, *letterEntry);
    }
    volume->label = label;
}

// The [dos devices] section replaces the fresh machine's DOS devices; each
// name's definitions are listed oldest first.
void ReadDosDevices(const SectionReader& reader, const SettingsSection& section, FileSystem& files)
{
    std::map<std::u16string, std::vector<std::u16string>> stacks;
    for (const SettingsEntry& entry : section.entries) {
        std::u16string target = reader.TextOf(entry);
        if (entry.key.empty() || target.empty()) {
            reader.Fail(entry, "a DOS device has a name and a target");
        }
        stacks[Upcase(entry.key)].push_back(target);
    }
    for (const std::u16string& name : files.DosDeviceNames()) {
        while (files.RemoveDosDevice(name, nullptr)) {
        }
    }
    for (const auto& stack : stacks) {
        for (const std::u16string& target : stack.second) {
            files.DefineDosDevice(stack.first, target);
        }
    }
}

void ReadPendingOperation(SectionReader& reader, bool rename, FileSystem& files)
{
    PendingFileOperation operation{u"", u"", false};
    const char* sourceKey = rename ? "from" : "path";
    operation.source = reader.Text(sourceKey, u"");
    if (rename) {
        operation.target = reader.Text("to", u"");
        operation.replaceExisting = reader.Flag("replace", false);
    }
    if (!IsFullPath(operation.source) || (rename && !IsFullPath(operation.target))) {
        reader.FailSection(rename ? "a [pending rename] needs full paths \"from\" and \"to\""
                                  : "a [pending delete] needs a full \"path\"");
    }
    files.SchedulePendingOperation(operation);
}

}  // namespace

std::string WriteVolumes(const Machine& machine)
{
    const FileSystem& files = machine.files;
    SettingsWriter writer(
        "The machine's volumes in the order they were added, its DOS devices (each name's\n"
        "definitions, oldest first) and the renames and deletions waiting for the next boot.");
    for (const auto& volume : files.Volumes()) {
        std::u16string letter = VolumeNames::LetterOf(files, *volume);
        if (volume->Type() == DriveType::Remote) {
            writer.Section("share");
            writer.Set("path", volume->uncRoot);
            if (!letter.empty()) {
                writer.Set("letter", letter);
            }
        } else {
            writer.Section("drive");
            writer.Set("letter", letter);
            writer.SetRaw("type", DriveTypeToName(volume->Type()));
        }
        writer.Set("label", volume->label);
    }
    writer.Section("dos devices");
    for (const std::u16string& name : files.DosDeviceNames()) {
        std::vector<std::u16string> targets = files.DosDeviceTargets(name);
        for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
            writer.Set(name, *target);
        }
    }
    // The pending renames and deletions are kept in the registry, as
    // Windows keeps them; folders saved before list them here.
    return writer.Text();
}

void ReadVolumes(const SettingsFile& file, Machine& machine)
{
    FileSystem& files = machine.files;
    std::size_t volumeCount = 0;
    bool sawDevices = false;
    for (const SettingsSection& section : file.Sections()) {
        SectionReader reader(file, section);
        if (section.name == "drive" || section.name == "share") {
            ReadVolume(reader, section.name == "share", volumeCount == 0, files);
            ++volumeCount;
        } else if (section.name == "dos devices") {
            reader.OnlyOnce(sawDevices);
            ReadDosDevices(reader, section, files);
            continue;
        } else if (section.name == "pending delete" || section.name == "pending rename") {
            ReadPendingOperation(reader, section.name == "pending rename", files);
        } else {
            reader.FailSection("unknown section [" + section.name + "]");
        }
        reader.Finish();
    }
    if (volumeCount == 0) {
        file.Fail(0, "no volumes: the fixed drive C: is missing");
    }
}

}  // namespace MachineParts
}  // namespace winsim
