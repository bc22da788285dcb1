// The message file of the host application's event source: this program's own
// module path with its extension replaced by ".exe".
#pragma once

#include "base/LUnicodeString.h"

// Replaces the extension of the file name (the text from its last dot) by
// ".exe"; a name without an extension gets ".exe" appended.
LUnicodeString ReplaceExtensionWithExe(const LUnicodeString& path);

// The running module's full path (grown past MAX_PATH where needed), with the
// extension replaced. Throws LUnicodeStringException when the path cannot be read.
LUnicodeString BuildMessageFilePath();
