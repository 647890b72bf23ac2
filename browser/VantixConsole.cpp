/*
 * On Windows, gives the program a new console with the three standard streams reopened on it.
 * Elsewhere it does nothing and answers true.
 */
#include "VantixConsole.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#endif

bool VantixOpenConsole() {
#ifdef _WIN32
    if (!AllocConsole()) return false;
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "wt", stdout);
    freopen_s(&stream, "CONOUT$", "wt", stderr);
    freopen_s(&stream, "CONIN$", "rt", stdin);
    return true;
#else
    // The terminal's streams are the console already.
    return true;
#endif
}
