// A library that does nothing: the library search tests plant copies of it where a program must never load one
// from (the current folder, a folder of PATH) and beside the test program, where it may.

#include <windows.h>

extern "C" __declspec(dllexport) int velmora_planted_library()
{
    return 1;
}
