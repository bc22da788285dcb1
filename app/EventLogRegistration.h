// "/eventlog:register": makes the given file the message file of the host
// application's event source in the Application log.
#pragma once

#include "base/LUnicodeString.h"

// ExitCode::Success, or ExitCode::RegistryFailure (0xC0000001) when a
// registry operation fails.
int RegisterEventLogSource(LUnicodeString messageFilePath);
