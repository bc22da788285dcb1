// Does nothing: what starting a program costs, to set the installer's time
// against.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
