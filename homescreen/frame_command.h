// A panel's driver, run for each frame: the command line given once, split
// once as a shell splits words (no shell ever sees it, nor the frame's data),
// with each frame's arguments appended. One run at a time: while one runs
// the next frame waits (frames in between are merged by the caller).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace homescreen {

class FrameCommand {
public:
    // `ended` is called on the command's own waiting thread when a run ends.
    FrameCommand(std::string commandLine, std::vector<std::string> words, std::function<void()> ended);
    // A run still going is given a while to end (a panel in the middle of
    // a refresh is better left to finish), then killed.
    ~FrameCommand();
    FrameCommand(const FrameCommand&) = delete;
    FrameCommand& operator=(const FrameCommand&) = delete;

    bool Busy() const { return m_running.load(); }
    // Starts a run with these arguments after the command's own words; a
    // command that does not start is reported (once per cause).
    void Start(const std::vector<std::string>& arguments);
    // Says how the last run ended, once it has: a failure once per cause,
    // and once that it works again. On the host's thread.
    void Collect();

private:
    void Note(const std::string& failure);

    std::string m_commandLine;
    std::vector<std::string> m_words;
    std::function<void()> m_ended;
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_waiter;
    pid_t m_pid = 0;
    int m_status = 0;  // the last run's wait status, once it ended
    bool m_collected = true;
    std::string m_reported;  // the failure already said
};

}  // namespace homescreen
