// Test fixture base: every test gets a fresh default winsim machine, made
// current for the test's duration.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <winsim/Machine.h>

class MachineTest : public ::testing::Test {
protected:
    MachineTest();

    // Sets the command line as the host entry does: the quoted module path,
    // then each argument quoted so that CommandLineToArgvW gives it back.
    void SetArguments(const std::vector<std::u16string>& arguments);
    void SetCommandLine(const std::u16string& commandLine);

    const winsim::Records& Records() const { return machine.records; }
    const std::vector<winsim::MessageBoxRecord>& MessageBoxes() const { return machine.records.messageBoxes; }

    winsim::Machine machine;

private:
    winsim::ScopedMachine m_current;
};
