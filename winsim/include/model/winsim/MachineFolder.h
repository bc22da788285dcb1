// A whole machine kept in a folder between runs: the registry as
// registry.reg (regedit's text form), the files as a tree per drive
// (drives/C/...) and per share (shares/server/share/...), and the rest in small text
// files (machine.txt, process.txt, clock.txt, faults.txt, log.txt,
// volumes.txt, files.txt). Everything is written in a stable order, without
// anything of the host (no host times, no host names), so that saving a
// loaded machine gives the same bytes again.
//
// A saved machine is the machine as it stands once its current process has
// ended: kernel handles, mapped views, open files and registry handles are
// not kept (Machine::EndProcess writes views back first).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace winsim {

class Machine;

// A machine folder that cannot be read or written. The message names the file
// and, where one is at fault, its line: "DIR/files.txt:12: ...".
class MachineFolderError : public std::runtime_error {
public:
    explicit MachineFolderError(const std::string& message);
    MachineFolderError(const std::string& file, unsigned int line, const std::string& message);
};

// True when the folder holds a saved machine (it has a machine.txt).
bool IsMachineFolder(const std::string& folder);

// Writes the machine into a new sibling folder and then puts that folder in
// the place of `folder`, so that `folder` holds either the previous machine
// or the new one, never a mixture. An existing folder that is neither empty
// nor a machine folder is refused, and so is a machine that the folder form
// cannot hold; in both cases nothing changes on disk.
void SaveMachine(const Machine& machine, const std::string& folder);

// Reads and checks every file of the folder before it builds the machine; a
// malformed file throws MachineFolderError with its name and line. Services
// that were running start again on the loaded machine; `setUp`, when given,
// runs on the new machine first (to give it the driver and program models
// those services need).
std::unique_ptr<Machine> LoadMachine(const std::string& folder,
                                     const std::function<void(Machine&)>& setUp = nullptr);

}  // namespace winsim
