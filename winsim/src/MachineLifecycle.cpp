// The ends of a process and of a boot, across the machine's models.
#include <winsim/Machine.h>

namespace winsim {

void Machine::EndProcess()
{
    views.UnmapAll();
    handles.OnReboot();
    services.OnProcessEnd();
    process.fsRedirectionDisabled = false;
    process.ioCompletionTicks.clear();
    process.lastError = 0;
}

void Machine::Reboot()
{
    // Shutdown: the process is ended (what it wrote through its views still
    // reaches the files, as the cache writes dirty pages back) and every
    // driver unloads with its devices.
    EndProcess();
    devices.OnReboot();
    registry.OnReboot();
    // Boot: the session manager runs the pending renames and deletions
    // before anything loads; then the service control manager drops the
    // services marked for deletion and starts what starts with the system.
    files.OnReboot();
    clock.RestartTicks();
    services.OnReboot();
}

}  // namespace winsim
