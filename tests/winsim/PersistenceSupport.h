// Helpers of the machine-folder tests: a machine that uses
// every part of the folder form, and snapshots of folders for comparison.
#pragma once

#include <map>
#include <string>

#include <winsim/Machine.h>

#include "overlay/ScratchDirectory.h"

namespace PersistenceTests {

// Relative path -> contents of every file below `folder`; folders appear as
// "path/" with empty contents.
std::map<std::string, std::string> Snapshot(const std::string& folder);

void WriteHostFile(const std::string& path, const std::string& contents);
std::string ReadHostFile(const std::string& path);
// The folder that holds the scratch directory's files.
std::string FolderOf(const OverlayTests::ScratchDirectory& scratch);

// Fills a default machine with something of every kind a folder keeps:
// other system facts, process settings and environment, clock, faults,
// records, drives of several types, a share, a SUBST drive, pending
// operations, files with odd names, attributes, sparse sizes and in-use
// marks, and registry values of every type.
void FurnishMachine(winsim::Machine& machine);

std::vector<BYTE> Utf16(const std::u16string& text);

}  // namespace PersistenceTests
