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
    services.OnShutdown();
    files.OnShutdown();
    clock.RestartTicks();
    // Boot: the boot loader and the kernel load the boot- and system-start
    // drivers from the files as the last boot left them; then the session
    // manager runs the pending renames and deletions; then the service
    // control manager starts the automatic services.
    services.LoadBootDrivers();
    files.RunPendingOperations();
    services.StartAutomaticServices();
}

}  // namespace winsim
