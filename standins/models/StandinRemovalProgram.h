// The model of the stand-in auto-removal service program
// (standins/service/RemovalService.c):
//   "<path>" can-remove-now   exit code 0 when no holder is left on either
//                             driver, 1 while one is, 2 when that cannot be told;
//   "<path>" svc              as a service: once no holder is left, removes the
//                             drivers installed for removal (LifeTime\Auto
//                             nonzero) and then its own service, and stops.
// A holder is alive when its LifeTime record is (a file-bound one whose file
// exists, a time-bound one attached within 30 days) or when the running
// driver counts holders attached through its control device.
#pragma once

#include <string>
#include <vector>

#include <winsim/ProgramModels.h>
#include <winsim/ServiceModels.h>

namespace Standins {

// A driver the program looks after: its service name and device type.
struct StandinDriverName {
    std::u16string name;
    DWORD deviceType;
};

class StandinRemovalProgram : public winsim::ProgramModel, public winsim::ServiceProgram {
public:
    static constexpr DWORD kRemovable = 0;
    static constexpr DWORD kHeld = 1;
    static constexpr DWORD kUnknown = 2;

    StandinRemovalProgram(winsim::Machine& machine, std::u16string serviceName, std::vector<StandinDriverName> drivers);

    // Started as a program.
    winsim::ProgramExit Run(const winsim::ProgramStart& start) override;

    // Started by the service manager.
    DWORD Start(const std::vector<std::u16string>& arguments) override;
    void Running() override;
    DWORD Win32ExitCode() const override { return m_exitCode; }

    // kRemovable, kHeld or kUnknown; `automatic` gets, per driver, whether
    // it was installed for removal.
    DWORD Holders(std::vector<bool>* automatic) const;

private:
    DWORD RemoveAll(const std::vector<bool>& automatic);

    winsim::Machine& m_machine;
    std::u16string m_serviceName;
    std::vector<StandinDriverName> m_drivers;
    DWORD m_exitCode = 0;
};

}  // namespace Standins
