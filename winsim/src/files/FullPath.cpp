#include "files/FullPath.h"

#include <vector>

#include <winsim/errors.h>

#include "files/PathText.h"

namespace winsim {

namespace {

// Applies the components of `relative` to the ones already in `parts`;
// the first `fixed` parts form the root and stay.
void ApplyComponents(std::vector<std::u16string>& parts, std::size_t fixed, const std::u16string& relative)
{
    for (std::u16string component : PathText::Split(relative)) {
        if (component == u".") {
            continue;
        }
        if (component == u"..") {
            if (parts.size() > fixed) {
                parts.pop_back();
            }
            continue;
        }
        // Windows drops trailing dots and spaces of a name.
        while (!component.empty() && (component.back() == u'.' || component.back() == u' ')) {
            component.pop_back();
        }
        if (!component.empty()) {
            parts.push_back(component);
        }
    }
}

std::u16string Join(const std::u16string& root, const std::vector<std::u16string>& parts, std::size_t from)
{
    std::u16string result = root;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!result.empty() && result.back() != u'\\') {
            result.push_back(u'\\');
        }
        result += parts[i];
    }
    return result;
}

// The root of a full path: C:\, \\server\share or \\.\name, and the rest.
void SplitRoot(const std::u16string& full, std::u16string& root, std::vector<std::u16string>& rootParts,
               std::u16string& rest)
{
    if (PathText::IsUnc(full)) {
        // \\server\share, and likewise \\.\name for devices.
        std::vector<std::u16string> parts = PathText::Split(full.substr(2));
        const std::size_t count = 2;
        root = u"\\\\";
        std::size_t taken = 0;
        std::size_t position = 2;
        while (taken < count && taken < parts.size()) {
            std::size_t found = full.find(parts[taken], position);
            position = found + parts[taken].size();
            rootParts.push_back(parts[taken]);
            ++taken;
        }
        rest = position < full.size() ? full.substr(position) : std::u16string();
        return;
    }
    root = full.substr(0, 2) + u"\\";
    rest = full.size() > 2 ? full.substr(2) : std::u16string();
}

}  // namespace

FullPathResult MakeFullPath(const std::u16string& input, const std::u16string& currentDirectory)
{
    if (input.empty()) {
        return {ERROR_INVALID_NAME, std::u16string()};
    }
    std::u16string path = input;
    for (char16_t& unit : path) {
        if (unit == u'/') {
            unit = u'\\';
        }
    }
    if (path.compare(0, 4, u"\\\\?\\") == 0) {
        return {0, input};
    }
    bool trailing = PathText::IsSeparator(input.back());

    // Make the path absolute first.
    std::u16string absolute;
    if (PathText::IsUnc(path)) {
        absolute = path;
    } else if (path.size() >= 2 && path[1] == u':' && PathText::IsDriveLetter(path[0])) {
        if (path.size() > 2 && path[2] == u'\\') {
            absolute = path;
        } else if (currentDirectory.size() >= 2 && (currentDirectory[0] | 0x20) == (path[0] | 0x20) &&
                   currentDirectory[1] == u':') {
            absolute = currentDirectory + u"\\" + path.substr(2);
        } else {
            absolute = path.substr(0, 2) + u"\\" + path.substr(2);
        }
    } else if (path[0] == u'\\') {
        std::u16string root;
        std::vector<std::u16string> rootParts;
        std::u16string rest;
        SplitRoot(currentDirectory, root, rootParts, rest);
        absolute = Join(root, rootParts, 0) + path;
    } else {
        absolute = currentDirectory + u"\\" + path;
    }

    std::u16string root;
    std::vector<std::u16string> parts;
    std::u16string rest;
    SplitRoot(absolute, root, parts, rest);
    std::size_t fixed = parts.size();
    ApplyComponents(parts, fixed, rest);
    std::u16string result = Join(root, parts, 0);
    if (PathText::IsUnc(result) && fixed == parts.size() && parts.size() < 2) {
        // \\server alone: nothing more to add.
    } else if (trailing && result.back() != u'\\') {
        result.push_back(u'\\');
    }
    return {0, result};
}

}  // namespace winsim
