// The parts of a machine folder: for each small text file, its text from the
// machine and the machine's part from the text. Readers work on a machine
// that is not in use yet and throw MachineFolderError at the first fault.
#pragma once

#include <string>

#include "persist/SettingsText.h"

namespace winsim {

class Machine;

namespace MachineParts {

// machine.txt: the folder's format and the system facts.
extern const unsigned int kFormat;
std::string WriteFacts(const Machine& machine);
void ReadFacts(const SettingsFile& file, Machine& machine);

// process.txt: how the program's process starts, and its environment.
std::string WriteProcess(const Machine& machine);
void ReadProcess(const SettingsFile& file, Machine& machine);

// clock.txt
std::string WriteClock(const Machine& machine);
void ReadClock(const SettingsFile& file, Machine& machine);

// faults.txt: the faults still armed.
std::string WriteFaults(const Machine& machine);
void ReadFaults(const SettingsFile& file, Machine& machine);

// log.txt: what the machine recorded.
std::string WriteRecords(const Machine& machine);
void ReadRecords(const SettingsFile& file, Machine& machine);

// services.txt: the services' state in this boot. Read after the registry
// and the files, which it starts services from.
// Loaded images that their files no longer hold are written to, and read
// from, the folder's "loaded" subfolder.
std::string WriteServices(const Machine& machine, const std::string& folder);
void ReadServices(const SettingsFile& file, Machine& machine, const std::string& folder);

// volumes.txt: drives, shares, DOS devices and the renames and deletions
// pending until the next boot.
std::string WriteVolumes(const Machine& machine);
void ReadVolumes(const SettingsFile& file, Machine& machine);

}  // namespace MachineParts
}  // namespace winsim
