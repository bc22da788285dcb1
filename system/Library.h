// Start-up and shut-down of the common library.
#pragma once

// Runs the version probe (native functions allowed when useNative is nonzero),
// looks up the debugger probe and the late-bound functions, and creates the
// system manager and the handle table. Throws LBaseException on failure.
void LibraryInitialize(unsigned int useNative);
// Undoes LibraryInitialize in reverse order.
void LibraryTerminate();
