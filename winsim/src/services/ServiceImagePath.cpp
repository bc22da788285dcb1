#include "services/ServiceImagePath.h"

#include <winsim/Machine.h>
#include <winsim/NameCompare.h>
#include <winsim/errors.h>

#include "files/FullPath.h"
#include "files/PathText.h"
#include "files/Win32Path.h"

namespace winsim {

namespace {

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

bool IsWin32FullPath(const std::u16string& path)
{
    return path.size() >= 3 && PathText::IsDriveLetter(path[0]) && path[1] == u':' && PathText::IsSeparator(path[2]);
}

// The file behind a full path, with the error a loader reports when there is
// none: a missing directory on the way is ERROR_PATH_NOT_FOUND.
ServiceImageLocation Find(const Machine& machine, const std::u16string& path)
{
    ServiceImageLocation result;
    FullPathResult full = MakeFullPath(path, u"C:\\");
    if (full.error != 0) {
        result.error = ERROR_FILE_NOT_FOUND;
        return result;
    }
    result.path = full.path;
    FileLocation location = machine.files.Locate(full.path);
    if (location.error != 0) {
        result.error = location.error == ERROR_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    } else if (!location.node || location.node->IsDirectory()) {
        result.error = ERROR_FILE_NOT_FOUND;
    }
    return result;
}

bool Exists(const Machine& machine, const std::u16string& path)
{
    return IsWin32FullPath(path) && Find(machine, path).error == 0;
}

std::u16string ExpandReferences(const Machine& machine, const std::u16string& text)
{
    std::u16string result;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t open = text.find(u'%', position);
        std::size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
        if (close == std::u16string::npos) {
            result += text.substr(position);
            break;
        }
        result += text.substr(position, open - position);
        const std::u16string name = text.substr(open + 1, close - open - 1);
        std::u16string value;
        if (NamesEqual(name, u"SystemRoot") || NamesEqual(name, u"windir")) {
            result += machine.facts.windowsDirectory;
        } else if (!name.empty() && machine.process.environment.Get(name, value)) {
            result += value;
        } else {
            // Unknown references stay as written, as ExpandEnvironmentStrings leaves them.
            result += text.substr(open, close - open + 1);
        }
        position = close + 1;
    }
    return result;
}

// Blank-separated arguments; double quotes group blanks and are dropped.
std::vector<std::u16string> SplitArguments(const std::u16string& text)
{
    std::vector<std::u16string> arguments;
    std::u16string current;
    bool inQuotes = false;
    bool inArgument = false;
    for (char16_t unit : text) {
        if (unit == u'"') {
            inQuotes = !inQuotes;
            inArgument = true;
        } else if ((unit == u' ' || unit == u'\t') && !inQuotes) {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current.push_back(unit);
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

bool HasExtension(const std::u16string& path)
{
    const std::u16string leaf = PathText::LeafOf(path);
    return leaf.find(u'.') != std::u16string::npos;
}

}  // namespace

std::u16string ImageFileName(const std::u16string& path)
{
    return PathText::LeafOf(path);
}

ServiceImageLocation LocateDriverImage(const Machine& machine, const std::u16string& imagePath,
                                       const std::u16string& serviceName)
{
    const std::u16string& root = machine.facts.windowsDirectory;
    std::u16string path;
    if (imagePath.empty()) {
        path = root + u"\\system32\\drivers\\" + serviceName + u".sys";
    } else if (StartsWithNoCase(imagePath, u"\\??\\")) {
        path = imagePath.substr(4);
    } else if (StartsWithNoCase(imagePath, u"\\DosDevices\\")) {
        path = imagePath.substr(12);
    } else if (StartsWithNoCase(imagePath, u"\\SystemRoot\\")) {
        path = root + imagePath.substr(11);
    } else if (IsWin32FullPath(imagePath)) {
        path = imagePath;
    } else if (PathText::IsSeparator(imagePath[0])) {
        // Another NT path (\Device\...): nothing this machine maps.
        ServiceImageLocation result;
        result.error = ERROR_PATH_NOT_FOUND;
        result.path = imagePath;
        return result;
    } else {
        path = root + u"\\" + imagePath;
    }
    if (!IsWin32FullPath(path)) {
        ServiceImageLocation result;
        result.error = ERROR_PATH_NOT_FOUND;
        result.path = path;
        return result;
    }
    return Find(machine, path);
}

ServiceImageLocation LocateProgramImage(const Machine& machine, const std::u16string& imagePath, bool wow64View)
{
    const auto view = [&](const std::u16string& path) {
        return wow64View && IsWin32FullPath(path) ? Wow64ViewOf(machine, path) : path;
    };
    std::u16string line = ExpandReferences(machine, imagePath);
    std::size_t start = line.find_first_not_of(u" \t");
    line = start == std::u16string::npos ? std::u16string() : line.substr(start);

    if (!line.empty() && line[0] == u'"') {
        std::size_t close = line.find(u'"', 1);
        std::u16string program =
            view(line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
        std::u16string rest = close == std::u16string::npos ? std::u16string() : line.substr(close + 1);
        if (!HasExtension(program) && Exists(machine, program + u".exe")) {
            program += u".exe";
        }
        ServiceImageLocation result = IsWin32FullPath(program) ? Find(machine, program) : ServiceImageLocation();
        if (!IsWin32FullPath(program)) {
            result.error = ERROR_FILE_NOT_FOUND;
            result.path = program;
        }
        result.arguments = SplitArguments(rest);
        return result;
    }

    // Unquoted: each blank may end the program's path; the first prefix
    // that names a file wins.
    std::size_t end = 0;
    for (;;) {
        end = line.find(u' ', end + 1);
        const std::u16string candidate = view(line.substr(0, end));
        std::u16string found;
        if (Exists(machine, candidate)) {
            found = candidate;
        } else if (!HasExtension(candidate) && Exists(machine, candidate + u".exe")) {
            found = candidate + u".exe";
        }
        if (!found.empty()) {
            ServiceImageLocation result = Find(machine, found);
            result.arguments = SplitArguments(end == std::u16string::npos ? std::u16string() : line.substr(end + 1));
            return result;
        }
        if (end == std::u16string::npos) {
            break;
        }
    }
    ServiceImageLocation result;
    result.error = ERROR_FILE_NOT_FOUND;
    result.path = line.substr(0, line.find(u' '));
    return result;
}

}  // namespace winsim
