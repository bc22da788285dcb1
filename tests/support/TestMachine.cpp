#include "support/TestMachine.h"

MachineTest::MachineTest() : m_current(machine) {}

void MachineTest::SetArguments(const std::vector<std::u16string>& arguments)
{
    machine.process.SetArguments(arguments);
}

void MachineTest::SetCommandLine(const std::u16string& commandLine)
{
    machine.process.SetCommandLine(commandLine);
}
