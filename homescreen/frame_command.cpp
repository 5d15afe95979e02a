/*
 * Runs one child process at a time and reports how each run ended. Start launches the program and
 * a waiter thread that blocks in waitpid, stores the status, clears m_running and then calls the
 * ended callback. Collect later turns that status into text, and Note prints it only when it
 * differs from the last one reported.
 */
#include "homescreen/frame_command.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "homescreen/host_session.h"
#include "platform/shell/shell.h"

namespace homescreen {
namespace {

// How long the end of the host waits for a run of the command still going.
constexpr auto kEndBound = std::chrono::seconds(30);

// How a run ended, in a user's words; empty for success.
std::string Failure(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string() : "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

}  // namespace

FrameCommand::FrameCommand(std::string commandLine, std::vector<std::string> words, std::function<void()> ended)
    : m_commandLine(std::move(commandLine)), m_words(std::move(words)), m_ended(std::move(ended)) {}

FrameCommand::~FrameCommand() {
    if (!m_waiter.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits up to kEndBound for the run to end. The kill makes the waiter's waitpid return, so
        // the join below can finish.
        if (!m_done.wait_for(lock, kEndBound, [this] { return !m_running.load(); })) kill(m_pid, SIGKILL);
    }
    m_waiter.join();
}

void FrameCommand::Start(const std::vector<std::string>& arguments) {
    if (Busy()) return;
    // The finished run's thread is still joinable, and assigning over a joinable std::thread would
    // terminate the process.
    if (m_waiter.joinable()) m_waiter.join();
    std::vector<std::string> words = m_words;
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string reason;
    const pid_t pid = hs::StartProgram(words, &reason);
    if (!pid) {
        Note("cannot start: " + reason);
        return;
    }
    m_pid = pid;
    // Set only once a program has started, so a failed start leaves Collect nothing to report as
    // success.
    m_collected = false;
    m_running = true;
    m_waiter = std::thread([this, pid] {
        int status = 0;
        pid_t got;
        while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        {
            // Clearing m_running under the mutex keeps the destructor from missing the
            // notification between its check and its sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            // A child that cannot be waited for has ended for us.
            m_status = got == pid ? status : 0;
            m_running = false;
        }
        m_done.notify_all();
        m_ended();
    });
}

void FrameCommand::Collect() {
    if (Busy() || m_collected) return;
    m_collected = true;
    int status;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        status = m_status;
    }
    Note(Failure(status));
}

void FrameCommand::Note(const std::string& failure) {
    if (failure.empty()) {
        if (!m_reported.empty())
            std::fprintf(stderr, "homescreen: frame command %s works again\n", m_commandLine.c_str());
        m_reported.clear();
        return;
    }
    // Runs ending with exit status 1, 1, 2, 0 give a report, silence, a report, then "works
    // again".
    if (failure != m_reported) Report("frame command " + m_commandLine, failure);
    m_reported = failure;
}

}  // namespace homescreen
