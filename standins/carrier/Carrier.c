/* The host build's stand-in for the installer's own image: a PE file that
 * exists only to carry the payload overlay, so that the installer built for
 * the host reads its payload from the same kind of file as on Windows. It is
 * never meant to run; started anyway, it ends at once with the installer's
 * "unexpected failure" exit code. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    return -200;
}
