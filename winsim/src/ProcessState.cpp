#include <winsim/ProcessState.h>

#include <winsim/CommandLineQuoting.h>

#include "text/Windows1252.h"

namespace winsim {

// A program of no software in particular: a machine set-up
// (AddMachineSetUp) names the program that its machines run.
ProcessState::ProcessState() : m_modulePath(u"C:\\Program Files\\Program\\program.exe")
{
    SetArguments({});
}

void ProcessState::SetModulePath(const std::u16string& path)
{
    m_modulePath = path;
}

void ProcessState::SetCommandLine(const std::u16string& commandLine)
{
    m_commandLine = commandLine;
    m_bufferWStale = true;
    m_bufferAStale = true;
}

void ProcessState::SetArguments(const std::vector<std::u16string>& arguments)
{
    SetCommandLine(BuildCommandLine(m_modulePath, arguments));
}

LPWSTR ProcessState::CommandLineBufferW()
{
    // Rebuilt only when the command line changed, so pointers handed out
    // earlier stay valid as long as it does not.
    if (m_bufferWStale) {
        m_bufferW = m_commandLine;
        m_bufferWStale = false;
    }
    return &m_bufferW[0];
}

LPSTR ProcessState::CommandLineBufferA()
{
    if (m_bufferAStale) {
        m_bufferA = UnitsToAnsi(m_commandLine);
        m_bufferAStale = false;
    }
    return &m_bufferA[0];
}

}  // namespace winsim
