// Runs a program as a child subreaper: sets the attribute on its own process, then becomes the program (execvp),
// which keeps it. A process the program starts and leaves behind (a helper started detached, a double fork) is then
// re-parented to the program instead of init, and stays among its descendants, where the identity check looks.
// With --mount-namespace, the process first enters the mount namespace that path names (the simulation's, where the
// session's own folders stand at the machine's temporary places), in the same working folder by its path: the
// program and all it starts live there.
//
//   velmora_sim_subreaper [--mount-namespace PATH] PROGRAM [ARGUMENT...]
//
// Ends with status 127 when the namespace cannot be entered, the attribute cannot be set or the program cannot be
// run.
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Enters the mount namespace at `path`, back in the working folder it had (by its path, seen from there).
bool entered(const char* path)
{
    char working[PATH_MAX] = {};
    if (::getcwd(working, sizeof working) == nullptr) {
        std::perror("velmora_sim_subreaper: getcwd");
        return false;
    }
    const int space = ::open(path, O_RDONLY | O_CLOEXEC);
    if (space < 0 || ::setns(space, CLONE_NEWNS) != 0) {
        std::perror("velmora_sim_subreaper: the mount namespace");
        return false;
    }
    ::close(space);
    if (::chdir(working) != 0) {
        std::perror("velmora_sim_subreaper: chdir");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--mount-namespace") == 0) {
        if (!entered(argv[2])) {
            return 127;
        }
        first = 3;
    }
    if (argc <= first) {
        std::fputs("usage: velmora_sim_subreaper [--mount-namespace PATH] PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) != 0) {
        std::perror("velmora_sim_subreaper: prctl(PR_SET_CHILD_SUBREAPER)");
        return 127;
    }
    ::execvp(argv[first], argv + first);
    std::perror("velmora_sim_subreaper: execvp");
    return 127;
}
