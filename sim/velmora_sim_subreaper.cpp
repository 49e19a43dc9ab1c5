// Runs a program as a child subreaper: sets the attribute on its own process, then becomes the program (execvp),
// which keeps it. A process the program starts and leaves behind (a helper started detached, a double fork) is then
// re-parented to the program instead of init, and stays among its descendants, where the identity check looks.
//
//   velmora_sim_subreaper PROGRAM [ARGUMENT...]
//
// Ends with status 127 when the attribute cannot be set or the program cannot be run.
#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: velmora_sim_subreaper PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) != 0) {
        std::perror("velmora_sim_subreaper: prctl(PR_SET_CHILD_SUBREAPER)");
        return 127;
    }
    ::execvp(argv[1], argv + 1);
    std::perror("velmora_sim_subreaper: execvp");
    return 127;
}
