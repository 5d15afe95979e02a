// The renames onto one file in its folder, as a program watching a picture
// (a wallpaper setter, an e-paper refresh) sees them. Header-only: the
// benchmarks use it too.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace hs_test {

class RenameWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit RenameWatch(const std::string& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::filesystem::path(path).filename()) {
        inotify_add_watch(m_fd, std::filesystem::path(path).parent_path().c_str(), IN_MOVED_TO);
    }
    ~RenameWatch() { close(m_fd); }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    // Renames seen so far.
    int Count() {
        Drain();
        return m_count;
    }
    // Renames seen until the deadline passes or `want` have come in all.
    int WaitFor(int want, Clock::time_point deadline) {
        for (;;) {
            Drain();
            if (m_count >= want) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
        return m_count;
    }

private:
    void Drain() {
        alignas(inotify_event) char buffer[8192];
        ssize_t got;
        while ((got = read(m_fd, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && m_name == e->name) ++m_count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
    }

    int m_fd;
    std::string m_name;
    int m_count = 0;
};

}  // namespace hs_test
