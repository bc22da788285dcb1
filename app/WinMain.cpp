// The process entry: starts the library, runs the one command, and turns any
// escaped exception of the system into ExitCode::Failure.
#include <windows.h>

#include "app/CommandDispatcher.h"
#include "app/ExitCodes.h"
#include "base/LBaseException.h"
#include "system/Library.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    bool libraryStarted = false;
    try {
        LibraryInitialize(1);
        libraryStarted = true;
        int result = RunDispatcher();
        LibraryTerminate();
        libraryStarted = false;
        return result;
    } catch (const LBaseException&) {
        if (libraryStarted) {
            LibraryTerminate();
            libraryStarted = false;
        }
        return ExitCode::Failure;
    }
}
