/*
 * Starts the homescreen program with posix_spawn and gathers its output and exit status.
 * HostProcess sends both output streams to files that are read once the child has ended, while
 * PipedHost gives standard output to a pipe that the test drains or closes. Both go through
 * SpawnHost, and both destructors kill and reap a child that has not been waited for.
 */
#include "tests/homescreen/host_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

extern char** environ;

namespace hs_test {
namespace {

// The test's environment, but the sanitizers' summary of used suppressions,
// which would otherwise end up in the stderr that the tests read.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    bool lsanSet = false;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("LSAN_OPTIONS=", 0) == 0) {
            // Appended after a colon, so the options already set there stay in force.
            entry += ":print_suppressions=0";
            lsanSet = true;
        }
        env.push_back(entry);
    }
    if (!lsanSet) env.push_back("LSAN_OPTIONS=print_suppressions=0");
    return env;
}

// HS_BIN_DIR/homescreen with the arguments and the file actions; -1 when it
// did not start.
pid_t SpawnHost(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
    const std::string program = std::string(HS_BIN_DIR) + "/homescreen";
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings, so words must be complete before this loop: a later
    // insertion could move them. The same holds for env and envp below.
    for (std::string& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so anything but 0 means no
    // child.
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

}  // namespace

HostProcess::HostProcess(const std::vector<std::string>& args) {
    const std::string dir = MakeTempDir("host-output");
    m_outPath = dir + "/stdout";
    m_errPath = dir + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_pid = SpawnHost(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

HostProcess::~HostProcess() {
    // Once reaped, the process id may belong to another process, so m_waited guards the kill here
    // and in Signal.
    if (m_pid > 0 && !m_waited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void HostProcess::Signal(int sig) {
    if (m_pid > 0 && !m_waited) kill(m_pid, sig);
}

std::string HostProcess::ErrSoFar() const { return ReadFile(m_errPath); }

ProcessResult HostProcess::Wait(int boundMs) {
    ProcessResult r;
    // A child that never started, or a second call, gives the default result: exit code -1, no
    // signal, no output.
    if (m_pid <= 0 || m_waited) return r;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (done < 0) return r;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon. Its status then reports
            // signal 9 and the exit code stays -1, unless the child had just exited by itself.
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_waited = true;
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadFile(m_outPath);
    r.err = ReadFile(m_errPath);
    return r;
}

PipedHost::PipedHost(const std::vector<std::string>& args, const std::string& errPath) {
    if (pipe(m_pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, m_pipe[1], 1);
    // The child must not hold the reading end, or its writes would not fail after the test closes
    // its own.
    posix_spawn_file_actions_addclose(&actions, m_pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_pid = SpawnHost(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the test's copy of the writing end left open, Read would never see the end of the pipe.
    close(m_pipe[1]);
}

PipedHost::~PipedHost() {
    CloseReader();
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

long PipedHost::Read(char* buffer, size_t size) { return m_pipe[0] < 0 ? -1 : read(m_pipe[0], buffer, size); }

bool PipedHost::ReadLine(std::string* line) {
    for (;;) {
        // One read may bring several lines or part of one. From "a\nb" this call gives "a", and
        // "b" waits in m_pending for its newline; text still without one at the end of the pipe is
        // not returned.
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            *line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        char chunk[4096];
        const long n = Read(chunk, sizeof chunk);
        if (n <= 0) return false;
        m_pending.append(chunk, static_cast<size_t>(n));
    }
}

void PipedHost::CloseReader() {
    if (m_pipe[0] >= 0) close(m_pipe[0]);
    // The -1 makes a second call harmless, the destructor's included, and makes later reads fail.
    m_pipe[0] = -1;
}

int PipedHost::Wait() {
    int status = 0;
    // Up to 6000 polls of 10 ms, about 60 seconds.
    for (int i = 0; i < 6000 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the loop already reaped the child, this call fails with -1 and status keeps its value. A
    // 0 means it still runs; m_pid then stays set, so the destructor kills it.
    if (waitpid(m_pid, &status, WNOHANG) == 0) return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProcessResult RunHost(const std::vector<std::string>& args, int boundMs) {
    HostProcess p(args);
    return p.Wait(boundMs);
}

std::vector<std::string> ChildrenOf(pid_t pid) {
    std::vector<std::string> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        // Entries that are no processes have no such file, and a process may end between the
        // listing and the open.
        if (!std::getline(stat, text)) continue;
        // "pid (name) state ppid ...": the name may hold blanks, so after its ')'.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) children.push_back(entry->d_name);
    }
    closedir(proc);
    return children;
}

bool Eventually(int boundMs, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // The condition is tested before the clock, so it runs at least once even with a bound of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace hs_test
