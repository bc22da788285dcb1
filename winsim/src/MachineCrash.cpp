// The end of a process at a crash point.
#include <winsim/Machine.h>

namespace winsim {

void Machine::EndCrashedProcess()
{
    const bool powerLoss = faults.EndedByPowerLoss();
    faults.ClearProcessEnded();
    registry.CloseAllHandles();
    if (powerLoss) {
        // Nothing reaches the disk any more: mapped bytes not yet flushed
        // are lost with the memory.
        views.OnReboot();
        Reboot();
        return;
    }
    // A killed process's views still reach their files (the pages are in
    // the system's cache), and its handles close.
    EndProcess();
}

}  // namespace winsim
