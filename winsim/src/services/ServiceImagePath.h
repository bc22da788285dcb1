// Where a service's ImagePath leads: the kernel's rules for drivers, the
// service control manager's command-line rules for service programs.
#pragma once

#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

class Machine;

struct ServiceImageLocation {
    DWORD error = 0;                      // 0, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
    std::u16string path;                  // full Win32 path of the image
    std::vector<std::u16string> arguments;  // a program's command-line arguments
};

// A driver's image: no ImagePath is system32\drivers\<service>.sys; a
// relative path is taken against the system root, \SystemRoot\ is the
// system root, \??\ and \DosDevices\ prefix a Win32 path, and a Win32 full
// path is taken as it is. The kernel expands no environment references.
ServiceImageLocation LocateDriverImage(const Machine& machine, const std::u16string& imagePath,
                                       const std::u16string& serviceName);

// A program's image: environment references expanded (SystemRoot and windir
// from the system, others from the environment, unknown ones kept), then a
// quoted program path, or else the shortest blank-separated prefix that
// names an existing file (with ".exe" added when the name has no
// extension), as CreateProcess searches an unquoted path. `wow64View`:
// the paths are read through the 32-bit view (System32 is SysWOW64), as the
// service control manager reads a service that a 32-bit program created.
ServiceImageLocation LocateProgramImage(const Machine& machine, const std::u16string& imagePath,
                                        bool wow64View = false);

// The file name of a full path, for picking a model.
std::u16string ImageFileName(const std::u16string& path);

}  // namespace winsim
