#include "ChildProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace hb::test {

int runWithAddressSpaceHeadroom(size_t headroom, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The child never returns into the test runner: _exit, so that none
        // of the parent's exit handlers or buffered output runs twice.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(kLimitNotSet);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string describeChildStatus(int status) {
    if (status < 0) return "no exit (a signal, or no child)";
    if (status == kLimitNotSet) return "no limit set";
    return "exit " + std::to_string(status);
}

}  // namespace hb::test
