// Runs the built host program as a child process, with its output kept in
// files, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace hs_test {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if any
    std::string out;
    std::string err;
};

class HostProcess {
public:
    // Starts HS_BIN_DIR/homescreen with the arguments; the environment is
    // the test process's own (its private registry and data folders).
    explicit HostProcess(const std::vector<std::string>& args);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    void Signal(int sig);
    // What the child has written to stderr so far.
    std::string ErrSoFar() const;
    // Waits for the end (killing the child after `boundMs` as a safety net:
    // a hung host fails the test instead of hanging it).
    ProcessResult Wait(int boundMs = 60000);

private:
    pid_t m_pid = -1;
    std::string m_outPath, m_errPath;
    bool m_waited = false;
};

// Starts, waits, returns.
ProcessResult RunHost(const std::vector<std::string>& args, int boundMs = 60000);

// The processes whose parent is `pid`, by their ids.
std::vector<std::string> ChildrenOf(pid_t pid);

// Polls a condition every few milliseconds until it holds or the bound
// passes (a safety net, not a timing assertion).
bool Eventually(int boundMs, const std::function<bool()>& condition);

}  // namespace hs_test
