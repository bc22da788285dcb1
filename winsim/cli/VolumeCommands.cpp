// drive, share and subst: the machine's drive letters.
#include <cstdio>

#include <winsim/NameCompare.h>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "files/PathText.h"
#include "persist/DriveTypeNames.h"

namespace winsim {
namespace Cli {

namespace {

// Prefix of the target that a SUBST definition stores; the /d branch of RunSubst tests a letter's
// newest target against it, so a letter that a volume's device name backs is refused for removal.
const std::u16string kNtPrefix = u"\\??\\";

// "D:" or "d" -> u"D:".
std::u16string DriveName(const std::string& text)
{
    // Accepts one character or a character plus a colon, so "e" and "e:" both give u"E:", while
    // "E:\" (three units) and "EE" throw. The upper-casing matters because the lookups below use
    // upper-cased names.
    if ((text.size() == 1 || (text.size() == 2 && text[1] == ':')) && PathText::IsDriveLetter(static_cast<char16_t>(text[0]))) {
        return std::u16string(1, UpcaseUnit(static_cast<char16_t>(text[0]))) + u":";
    }
    throw UsageError("\"" + text + "\" is not a drive letter such as D:");
}

// The volume that the letter belongs to (null when none) and whether the
// letter is defined at all, for instance by SUBST.
Volume* VolumeOfLetter(const FileSystem& files, const std::u16string& drive)
{
    // Only letters a volume defines appear here, so a letter that only SUBST defines yields null;
    // callers check DosDeviceTargets for those.
    auto permanent = files.PermanentDosDevices().find(drive);
    return permanent == files.PermanentDosDevices().end() ? nullptr
                                                           : files.VolumeByDeviceName(permanent->second);
}

}  // namespace

int RunDrive(const Words& words)
{
    Arguments arguments(words, {}, {"--label"});
    const std::string folder = arguments.Next("DIR");
    const std::u16string drive = DriveName(arguments.Next("LETTER:"));
    // TYPE may be left out when the letter already has a volume, which is how a label alone is
    // changed.
    const bool hasType = arguments.HasNext();
    DriveType type = DriveType::Unknown;
    if (hasType) {
        const std::string typeName = arguments.Next("TYPE");
        // Remote is refused here because a remote volume needs a server and share name, which only
        // RunShare takes.
        if (!DriveTypeFromName(typeName.c_str(), &type) || type == DriveType::Remote) {
            throw UsageError("TYPE is fixed, removable, cdrom, ramdisk, none or unknown (`winsim share` adds remote drives)");
        }
    }
    arguments.Done();
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    FileSystem& files = machine->files;
    Volume* volume = VolumeOfLetter(files, drive);
    if (volume) {
        // A TYPE given for an existing drive must equal its current type; the type is never
        // changed.
        if (hasType && volume->Type() != type) {
            throw CommandError(Utf8(drive) + " is already a " + DriveTypeToName(volume->Type()) +
                               " drive; a drive keeps the type it was added with");
        }
        // An existing drive with neither a new label nor anything else to change is reported as an
        // error rather than silently accepted.
        if (!arguments.Has("--label")) {
            throw CommandError(Utf8(drive) + " is already a " + DriveTypeToName(volume->Type()) + " drive");
        }
    } else {
        if (!hasType) {
            throw UsageError("missing TYPE: " + Utf8(drive) + " is not a drive yet");
        }
        // A letter with no volume but with any DOS-device target, such as a SUBST definition,
        // cannot receive a new volume.
        if (!files.DosDeviceTargets(drive).empty()) {
            throw CommandError(Utf8(drive) + " is in use (a SUBST drive?)");
        }
        volume = &files.AddDrive(drive[0], type);
    }
    if (arguments.Has("--label")) {
        volume->label = Units(arguments.Value("--label"), "--label");
    }
    // Every refusal above throws before this point, so a refused command never reaches the save.
    KeepMachine(*machine, folder);
    std::printf("%s %s drive, %s\n", Utf8(drive).c_str(), DriveTypeToName(volume->Type()),
                Utf8(volume->DeviceName()).c_str());
    return 0;
}

int RunShare(const Words& words)
{
    Arguments arguments(words, {}, {});
    const std::string folder = arguments.Next("DIR");
    const std::string shareText = arguments.Next("\\\\SERVER\\SHARE");
    std::u16string drive;
    if (arguments.HasNext()) {
        drive = DriveName(arguments.Next("LETTER:"));
    }
    arguments.Done();
    std::u16string path = Units(shareText, "the share");
    // Forward slashes become backslashes, so "//srv/docs" is accepted like "\\srv\docs".
    for (char16_t& unit : path) {
        if (unit == u'/') {
            unit = u'\\';
        }
    }
    // The two leading backslashes are dropped before splitting: "\\srv\docs" gives {"srv",
    // "docs"}, while "\\srv\docs\x" gives three parts and is refused.
    const std::vector<std::u16string> parts = PathText::IsUnc(path) ? PathText::Split(path.substr(2))
                                                                    : std::vector<std::u16string>();
    if (parts.size() != 2 || !PathText::IsValidComponent(parts[0]) || !PathText::IsValidComponent(parts[1])) {
        throw UsageError("\"" + shareText + "\" is not a share such as \\\\server\\share");
    }
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    FileSystem& files = machine->files;
    // An existing share is refused before the letter is checked, so that message wins when both
    // apply.
    if (files.ShareVolume(parts[0], parts[1])) {
        throw CommandError(shareText + " exists already");
    }
    if (!drive.empty() && !files.DosDeviceTargets(drive).empty()) {
        throw CommandError(Utf8(drive) + " is in use");
    }
    // A letter of 0 adds the share without mapping it to any drive.
    files.AddShare(parts[0], parts[1], drive.empty() ? 0 : drive[0]);
    KeepMachine(*machine, folder);
    return 0;
}

int RunSubst(const Words& words)
{
    Arguments arguments(words, {"/d"}, {});
    const std::string folder = arguments.Next("DIR");
    const std::u16string drive = DriveName(arguments.Next("LETTER:"));
    // With /d no PATH is read, so a PATH given anyway is left for Done to handle.
    const bool remove = arguments.Flag("/d");
    std::u16string path;
    if (!remove) {
        path = MachinePath(arguments.Next("PATH"));
    }
    arguments.Done();
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    FileSystem& files = machine->files;
    const std::vector<std::u16string> targets = files.DosDeviceTargets(drive);
    if (remove) {
        // Only the newest target is checked, and removal with a null exact target removes that
        // same newest definition.
        if (targets.empty() || targets.front().compare(0, kNtPrefix.size(), kNtPrefix) != 0) {
            throw CommandError(Utf8(drive) + " is not a substituted drive");
        }
        files.RemoveDosDevice(drive, nullptr);
    } else {
        if (!targets.empty()) {
            throw CommandError(Utf8(drive) + " is in use");
        }
        std::shared_ptr<FileNode> node = files.Find(path);
        // The target must be an existing directory; a file or a missing path is refused before
        // anything is defined.
        if (!node || !node->IsDirectory()) {
            throw CommandError(Utf8(path) + " is not a folder of the machine");
        }
        files.DefineDosDevice(drive, PathText::NtTargetOf(path));
    }
    KeepMachine(*machine, folder);
    return 0;
}

}  // namespace Cli
}  // namespace winsim
