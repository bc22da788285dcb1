// Drive types by the names the machine folder and the CLI use.
#pragma once

#include <cstring>

#include <winsim/Volume.h>

namespace winsim {

struct DriveTypeName {
    const char* name;
    DriveType type;
};

// "none" is a letter without a root directory (a drive without a medium).
constexpr DriveTypeName kDriveTypeNames[] = {
    {"fixed", DriveType::Fixed},   {"removable", DriveType::Removable}, {"cdrom", DriveType::CdRom},
    {"ramdisk", DriveType::RamDisk}, {"remote", DriveType::Remote},     {"none", DriveType::NoRootDir},
    {"unknown", DriveType::Unknown},
};

inline const char* DriveTypeToName(DriveType type)
{
    for (const DriveTypeName& entry : kDriveTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "unknown";
}

inline bool DriveTypeFromName(const char* name, DriveType* type)
{
    for (const DriveTypeName& entry : kDriveTypeNames) {
        if (std::strcmp(entry.name, name) == 0) {
            *type = entry.type;
            return true;
        }
    }
    return false;
}

}  // namespace winsim
