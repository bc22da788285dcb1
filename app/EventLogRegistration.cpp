#include "app/EventLogRegistration.h"

namespace {
const int kRegistryFailure = static_cast<int>(0xC0000001u);
}

// The registry layer this command writes through is not part of the program
// yet; until it is, the command reports the registry failure it would report
// without write access.
int RegisterEventLogSource(LUnicodeString /*messageFilePath*/)
{
    return kRegistryFailure;
}
