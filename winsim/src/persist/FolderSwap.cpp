#include "persist/FolderSwap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <winsim/MachineFolder.h>

namespace fs = std::filesystem;

namespace winsim {
namespace FolderSwap {

namespace {

fs::path Normal(const std::string& folder)
{
    fs::path path = fs::absolute(fs::path(folder)).lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) {
        path = path.parent_path();  // a trailing slash
    }
    return path;
}

std::string SystemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

}  // namespace

std::string MakeSibling(const std::string& target, const char* purpose)
{
    const fs::path path = Normal(target);
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + "." + purpose + "-XXXXXX")).string();
    if (!::mkdtemp(&pattern[0])) {
        throw MachineFolderError(SystemError("cannot create a folder next to " + path.string(), errno));
    }
    // mkdtemp keeps the folder private; the machine folder it becomes gets
    // the permissions any new folder of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(pattern.c_str(), 0777 & ~mask);
    return pattern;
}

void Replace(const std::string& fresh, const std::string& target)
{
    const fs::path to = Normal(target);
    if (::rename(fresh.c_str(), to.c_str()) == 0) {
        return;  // there was no folder, or an empty one
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
        throw MachineFolderError(SystemError("cannot move the new machine to " + to.string(), errno));
    }
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        RemoveQuietly(fresh);  // now the old machine
        return;
    }
    // A file system without exchange: the old folder steps aside first and
    // comes back when the new one cannot take its place.
    const std::string aside = MakeSibling(target, "old");
    if (::rename(to.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        RemoveQuietly(aside);
        throw MachineFolderError(SystemError("cannot replace " + to.string(), error));
    }
    if (::rename(fresh.c_str(), to.c_str()) != 0) {
        const int error = errno;
        if (::rename(aside.c_str(), to.c_str()) != 0) {
            throw MachineFolderError(SystemError("cannot move the new machine to " + to.string(), error) +
                                     "; the previous machine is in " + aside);
        }
        throw MachineFolderError(SystemError("cannot move the new machine to " + to.string(), error));
    }
    RemoveQuietly(aside);
}

void RemoveQuietly(const std::string& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace FolderSwap
}  // namespace winsim
