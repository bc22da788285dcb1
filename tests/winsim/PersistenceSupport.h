// Helpers of the machine-folder tests: a machine that uses
// every part of the folder form, and snapshots of folders for comparison.
#pragma once

#include <map>
#include <string>

#include <winsim/Machine.h>
#include <winsim/MachineFolder.h>

#include <gtest/gtest.h>

#include "overlay/ScratchDirectory.h"
#include "support/FolderSnapshot.h"

namespace PersistenceTests {

using TestSupport::FolderSnapshot;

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

// The message of the MachineFolderError the action raises; empty when it
// raises none.
template <class Action>
std::string RefusalOf(Action action)
{
    try {
        action();
    } catch (const winsim::MachineFolderError& error) {
        return error.what();
    }
    return std::string();
}

// Expects the action to be refused with `expected` in the message.
template <class Action>
void ExpectRefused(Action action, const std::string& expected)
{
    const std::string message = RefusalOf(action);
    EXPECT_NE(message.find(expected), std::string::npos) << (message.empty() ? "nothing refused" : message);
}

}  // namespace PersistenceTests
