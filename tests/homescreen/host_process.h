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

// The host program with its standard output the writing end of a pipe that
// the test reads, and stderr kept in a file: a reader that may go away.
class PipedHost {
public:
    PipedHost(const std::vector<std::string>& args, const std::string& errPath);
    ~PipedHost();
    PipedHost(const PipedHost&) = delete;
    PipedHost& operator=(const PipedHost&) = delete;

    // What read(2) gives on the pipe: 0 at its end, -1 on failure.
    long Read(char* buffer, size_t size);
    // One line without its newline; false at the end of the pipe.
    bool ReadLine(std::string* line);
    void CloseReader();
    // The exit status, or 128 + the signal; -1 when it did not end in time
    // (killed then: a safety net, not a timing assertion).
    int Wait();

private:
    int m_pipe[2] = {-1, -1};
    pid_t m_pid = -1;
    std::string m_pending;  // read past the last line given
};

// Starts, waits, returns.
ProcessResult RunHost(const std::vector<std::string>& args, int boundMs = 60000);

// The processes whose parent is `pid`, by their ids.
std::vector<std::string> ChildrenOf(pid_t pid);

// Polls a condition every few milliseconds until it holds or the bound
// passes (a safety net, not a timing assertion).
bool Eventually(int boundMs, const std::function<bool()>& condition);

}  // namespace hs_test
