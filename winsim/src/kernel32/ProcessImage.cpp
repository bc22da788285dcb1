#include "kernel32/ProcessImage.h"

#include <winsim/Machine.h>
#include <winsim/errors.h>

#include "files/PathText.h"
#include "files/Win32Path.h"
#include "image/ImageBytes.h"
#include "image/PeLayout.h"

namespace winsim {

namespace {

bool IsBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

bool HasExtension(const std::u16string& name)
{
    const std::size_t slash = name.find_last_of(u"\\/");
    const std::size_t dot = name.find_last_of(u'.');
    return dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
}

// A name without folder or drive is searched for; anything else is a path.
bool IsBareName(const std::u16string& name)
{
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

// Where the name leads: 0 with the full path of an existing file, else the
// error CreateProcessW reports for it.
ProcessImage Probe(const Machine& machine, const std::u16string& name)
{
    ProcessImage image;
    const Win32Path parsed = ParseWin32Path(machine, name.c_str());
    if (parsed.error != 0 || parsed.isDevice) {
        image.error = parsed.error != 0 ? parsed.error : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
        return image;
    }
    const FileLocation location = LocatePath(machine, parsed);
    if (location.error != 0) {
        image.error = location.error;
    } else if (!location.node) {
        image.error = ERROR_FILE_NOT_FOUND;
    } else if (location.node->IsDirectory()) {
        image.error = ERROR_ACCESS_DENIED;
    }
    image.path = parsed.fullPath;
    return image;
}

std::vector<std::u16string> SearchFolders(const Machine& machine)
{
    const std::u16string& windows = machine.facts.windowsDirectory;
    std::vector<std::u16string> folders = {
        PathText::ParentOf(machine.process.ModulePath()),
        machine.process.currentDirectory,
        windows + u"\\system32",
        windows + u"\\system",
        windows,
    };
    std::u16string path;
    machine.process.environment.Get(u"PATH", path);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(u';', start);
        if (end == std::u16string::npos) end = path.size();
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// A bare name is looked for folder by folder; the first file found wins, and
// a name found nowhere is "file not found".
ProcessImage Search(const Machine& machine, std::u16string name)
{
    if (!HasExtension(name)) {
        name += u".exe";
    }
    if (!IsBareName(name)) {
        return Probe(machine, name);
    }
    for (std::u16string folder : SearchFolders(machine)) {
        if (folder.empty()) continue;
        if (folder.back() != u'\\') folder += u'\\';
        ProcessImage image = Probe(machine, folder + name);
        if (image.error == 0) {
            return image;
        }
    }
    ProcessImage missing;
    missing.error = ERROR_FILE_NOT_FOUND;
    return missing;
}

}  // namespace

ProcessImage FindProcessImage(const Machine& machine, const char16_t* applicationName,
                              const std::u16string& commandLine)
{
    // An application name is taken as it is: no search, no ".exe".
    if (applicationName) {
        return Probe(machine, applicationName);
    }
    std::size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
    if (start < commandLine.size() && commandLine[start] == u'"') {
        const std::size_t close = commandLine.find(u'"', start + 1);
        return Search(machine, commandLine.substr(start + 1, close == std::u16string::npos ? std::u16string::npos
                                                                                            : close - start - 1));
    }
    // Unquoted: each blank may end the program's name; the shortest prefix
    // that names a file wins, and when none does the first word is reported.
    ProcessImage first;
    for (std::size_t end = start;;) {
        end = commandLine.find_first_of(u" \t", end + 1);
        const std::u16string candidate = commandLine.substr(start, end == std::u16string::npos ? end : end - start);
        ProcessImage image = Search(machine, candidate);
        if (image.error == 0) {
            return image;
        }
        if (first.error == 0) {
            first = image;
        }
        if (end == std::u16string::npos) {
            break;
        }
    }
    if (first.error == 0) {
        first.error = ERROR_FILE_NOT_FOUND;  // an empty command line
    }
    return first;
}

DWORD CheckProcessImage(const Machine& machine, const std::vector<unsigned char>& file)
{
    const ImageBytes bytes(file);
    if (bytes.Field16(0) != PeLayout::DosSignature) {
        return ERROR_BAD_EXE_FORMAT;
    }
    const std::uint64_t pe = bytes.Field32(PeLayout::LfanewOffset);
    if (bytes.Field32(pe) != PeLayout::PeSignature) {
        return ERROR_BAD_EXE_FORMAT;
    }
    const std::uint64_t fileHeader = pe + PeLayout::FileHeaderOffset;
    const std::uint64_t optional = pe + PeLayout::OptionalHeaderOffset;
    const std::uint32_t imageMachine = bytes.Field16(fileHeader + PeLayout::FileMachine);
    const std::uint32_t characteristics = bytes.Field16(fileHeader + PeLayout::FileCharacteristics);
    const std::uint32_t magic = bytes.Field16(optional + PeLayout::OptionalMagic);
    const std::uint32_t subsystem = bytes.Field16(optional + PeLayout::OptionalSubsystem);
    // A DLL, a driver or anything but a GUI or console program cannot start.
    if ((characteristics & PeLayout::CharacteristicsDll) != 0 ||
        (magic != PeLayout::MagicPe32 && magic != PeLayout::MagicPe32Plus) ||
        (subsystem != PeLayout::SubsystemWindowsGui && subsystem != PeLayout::SubsystemWindowsConsole)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    const bool x64System = machine.facts.architecture == ProcessorArchitecture::X64;
    if (imageMachine == PeLayout::MachineI386 || (imageMachine == PeLayout::MachineAmd64 && x64System)) {
        return ERROR_SUCCESS;
    }
    return ERROR_EXE_MACHINE_TYPE_MISMATCH;
}

std::vector<std::u16string> SplitProgramArguments(const std::u16string& commandLine)
{
    std::size_t at = 0;
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    // The program name: quoted, or up to the first blank; no escapes.
    if (at < commandLine.size() && commandLine[at] == u'"') {
        const std::size_t close = commandLine.find(u'"', at + 1);
        at = close == std::u16string::npos ? commandLine.size() : close + 1;
    } else {
        while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
    }
    std::vector<std::u16string> arguments;
    for (;;) {
        while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
        if (at >= commandLine.size()) {
            return arguments;
        }
        std::u16string argument;
        bool quoted = false;
        while (at < commandLine.size() && (quoted || !IsBlank(commandLine[at]))) {
            std::size_t backslashes = 0;
            while (at < commandLine.size() && commandLine[at] == u'\\') {
                ++backslashes;
                ++at;
            }
            if (at < commandLine.size() && commandLine[at] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else if (quoted && at + 1 < commandLine.size() && commandLine[at + 1] == u'"') {
                    argument += u'"';  // "" inside quotes is a literal quote
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                argument.append(backslashes, u'\\');
                if (at < commandLine.size() && (quoted || !IsBlank(commandLine[at]))) {
                    argument += commandLine[at++];
                }
            }
        }
        arguments.push_back(argument);
    }
}

}  // namespace winsim
