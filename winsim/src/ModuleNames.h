// The system libraries winsim knows, and how module names compare.
#pragma once

#include <string>

namespace winsim {

struct KnownModule {
    const char* name;
    // Imported by the program, so loaded from the start and never unloaded;
    // the others must be loaded with LoadLibraryW.
    bool loadedAtStart;
};

// The known modules, ending with an entry whose name is null.
const KnownModule* KnownModules();

// The part after the last '\' or '/', lower-case (ASCII letters only, as the
// loader's comparisons of these names need), ".dll" added when there is no
// extension and a trailing '.' (meaning "no extension") dropped.
std::u16string NormalizeModuleName(const std::u16string& name);
std::u16string NormalizeModuleName(const char* name);

bool IsKnownModule(const std::u16string& normalizedName);

}  // namespace winsim
