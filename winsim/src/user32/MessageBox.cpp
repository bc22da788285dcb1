// MessageBoxA: nobody can click on winsim, so the box is recorded (for tests
// and for the host to print) and answered with OK at once.
#include <windows.h>

#include "ApiEntry.h"
#include "text/Windows1252.h"

extern "C" {

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    WINSIM_API_ENTRY(0);
    (void)owner;
    // Windows titles a box without a caption "Error".
    machine.records.messageBoxes.push_back(winsim::MessageBoxRecord{
        text ? winsim::AnsiToUnits(text) : std::u16string(), caption ? winsim::AnsiToUnits(caption) : u"Error",
        type});
    return IDOK;
}

}  // extern "C"
