// Processor architectures by the names the machine folder and the CLI use.
#pragma once

#include <cstring>

#include <winsim/SystemFacts.h>

namespace winsim {

inline const char* ArchitectureToName(ProcessorArchitecture architecture)
{
    switch (architecture) {
    case ProcessorArchitecture::X86: return "x86";
    case ProcessorArchitecture::Ia64: return "ia64";
    case ProcessorArchitecture::X64: return "x64";
    }
    return "x64";
}

inline bool ArchitectureFromName(const char* name, ProcessorArchitecture* architecture)
{
    for (ProcessorArchitecture candidate :
         {ProcessorArchitecture::X86, ProcessorArchitecture::X64, ProcessorArchitecture::Ia64}) {
        if (std::strcmp(ArchitectureToName(candidate), name) == 0) {
            *architecture = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace winsim
