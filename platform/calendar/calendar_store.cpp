/*
 * Answers what events lie around a given time by keeping one merged agenda in a process-wide
 * cache. A call to ReadCalendars gets the configured paths, asks the store watch what changed,
 * re-reads files where needed, and merges their occurrences into two sorted lists, timed and
 * all-day. Rebuilding happens when the paths or files change or when the time leaves the window of
 * the last build. The agenda is handed out as a shared pointer to const, so one that a caller
 * still holds outlives its replacement in the cache.
 */
#include "platform/calendar/calendar_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/taskstore/store_files.h"
#include "platform/taskstore/task_store.h"

namespace hs {
namespace {

PathSetting& Paths() {
    static PathSetting* paths = new PathSetting("HOMESCREEN_CALENDARS");
    return *paths;
}

// A calendar of events is kilobytes to a few megabytes; a runaway file must
// not exhaust memory (it is held whole while it is parsed).
constexpr off_t kMaxCalendarFileSize = off_t(64) << 20;

// Recurrences are expanded from a day before the look to a month after it,
// and each series gives its first occurrence after that too: the next event
// is right for any look inside the window, which serves until the clock
// leaves it.
constexpr int64_t kDay = 86400;
constexpr int64_t kWindowBefore = kDay;
// For a look at 1,000,000 the window runs from 913,600 up to, but not including, 3,678,400.
constexpr int64_t kWindowAfter = 31 * kDay;

// Appends to text until end of file. On false, error holds the cause and text may hold part of the
// file.
bool ReadWhole(int fd, off_t limit, std::string* text, std::string* error) {
    char block[65536];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0) {
            // A signal that arrives before any data is no failure; the read is tried again.
            if (errno == EINTR) continue;
            *error = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        // Checked before the append and against what was really read, so the bound holds even if
        // the file grows after it was opened. A file of exactly the limit passes.
        if (text->size() + static_cast<size_t>(got) > static_cast<size_t>(limit)) {
            *error = "larger than the limit of a calendar file";
            return false;
        }
        text->append(block, static_cast<size_t>(got));
    }
}

// Never returns null: a file that cannot be opened or read yields the shared empty result, which
// lets Merge dereference each entry unchecked.
std::shared_ptr<const CalendarEvents> ReadCalendarFile(const StoreEntry& file, const CalendarWindow& window) {
    static const auto kNone = std::make_shared<const CalendarEvents>();
    std::string cause;
    const int fd = OpenStoreFile(file, kMaxCalendarFileSize, &cause);
    if (fd < 0) {
        if (!cause.empty()) WarnStoreFile(file.path, cause);
        return kNone;
    }
    std::string text;
    const bool read = ReadWhole(fd, kMaxCalendarFileSize, &text, &cause);
    // Closed before the result is looked at, so that both outcomes release the descriptor.
    close(fd);
    if (!read) {
        WarnStoreFile(file.path, "cannot read: " + cause);
        return kNone;
    }
    auto events = std::make_shared<CalendarEvents>(ReadCalendarEvents(text, window));
    if (events->oversized)
        WarnStoreFile(file.path, "holds a line longer than " + std::to_string(kMaxCalendarLineBytes >> 10) +
                                     " KiB or components nested more than " + std::to_string(kMaxCalendarNesting) +
                                     " deep; its events are skipped");
    else if (events->unreadable > 0)
        WarnStoreFile(file.path, std::to_string(events->unreadable) + " of its events have no start that can be read; the rest counts");
    return events;
}

class CalendarCache {
public:
    // The lock is held through reading and parsing, so callers that arrive during a rebuild wait
    // and then find its result.
    std::shared_ptr<const CalendarAgenda> Current(const std::vector<std::string>& paths, int64_t now) {
        std::lock_guard<std::mutex> hold(m_lock);
        // False before the first build too, as m_agenda is still null.
        const bool inWindow = m_agenda && now >= m_agenda->window.from && now < m_agenda->window.to;
        StoreWatch::Look look = m_watch.LookAt(paths, WarnStoreFile);
        if (inWindow && paths == m_paths && look.unchanged) return m_agenda;
        if (look.unchanged) look.listing.files = m_entries;  // the same files, to be expanded anew
        StoreListing& listing = look.listing;
        // The watch may report a change that leaves the listing as it was; the agenda then stays.
        if (inWindow && paths == m_paths && SameStoreEntries(listing.files, m_entries)) return m_agenda;
        // A look outside the window expands every file anew; otherwise only
        // what is new or changed is read.
        const CalendarWindow window =
            inWindow ? m_agenda->window : CalendarWindow{now - kWindowBefore, now + kWindowAfter};
        // Left empty outside the window: the stored occurrences were expanded for the old one, so
        // even an unchanged file must be read again.
        std::unordered_map<std::string, std::shared_ptr<const CalendarEvents>> old;
        if (inWindow)
            for (size_t i = 0; i < m_entries.size(); ++i) old.emplace(m_entries[i].path, m_files[i]);
        // Built in either case, since it also tells whether a problem was already reported. The
        // pointers lead into m_entries, which must not change until the loop is done.
        std::unordered_map<std::string, const StoreEntry*> oldEntries;
        for (const StoreEntry& e : m_entries) oldEntries.emplace(e.path, &e);
        std::vector<std::shared_ptr<const CalendarEvents>> files;
        for (const StoreEntry& f : listing.files) {
            auto was = oldEntries.find(f.path);
            const bool unchanged = was != oldEntries.end() && was->second->stamp == f.stamp && was->second->problem == f.problem;
            if (unchanged && old.count(f.path)) {
                files.push_back(old[f.path]);
                continue;
            }
            if (!f.problem.empty()) {
                if (!unchanged) WarnStoreFile(f.path, f.problem);
                // An empty result holds the file's place, because m_files and m_entries are
                // matched by index.
                files.push_back(std::make_shared<const CalendarEvents>());
                continue;
            }
            files.push_back(ReadCalendarFile(f, window));
            // Failed reads count as well; reused results and files listed with a problem do not.
            ++m_reads;
        }
        m_entries = std::move(listing.files);
        m_files = files;
        m_paths = paths;
        m_agenda = Merge(files, window);
        return m_agenda;
    }

    unsigned Reads() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_reads;
    }

    StoreWatch& Watch() { return m_watch; }

private:
    static std::shared_ptr<const CalendarAgenda> Merge(const std::vector<std::shared_ptr<const CalendarEvents>>& files,
                                                       const CalendarWindow& window) {
        auto agenda = std::make_shared<CalendarAgenda>();
        // The agenda shares ownership of the files' results because each occurrence points at
        // texts inside them.
        agenda->files = files;
        for (const auto& f : files) {
            for (const CalendarOccurrence& o : f->occurrences) {
                const AgendaOccurrence a{o.start, o.end, &f->events[o.event]};
                if (o.allDay) {
                    agenda->allDay.push_back(a);
                    // Kept apart from the timed maximum: a three-day holiday (259,200 seconds)
                    // would otherwise widen every lookup among one-hour meetings (3,600).
                    agenda->longestAllDay = std::max(agenda->longestAllDay, o.end - o.start);
                } else {
                    agenda->timed.push_back(a);
                    agenda->longestTimed = std::max(agenda->longestTimed, o.end - o.start);
                }
            }
        }
        // Ties in time go by summary, so that the choice does not follow the
        // order of the files.
        auto before = [](const AgendaOccurrence& a, const AgendaOccurrence& b) {
            if (a.start != b.start) return a.start < b.start;
            if (a.end != b.end) return a.end < b.end;
            return a.texts->summary < b.texts->summary;
        };
        // Each file's list is in order, but their concatenation is not, and a lookup by binary
        // search needs start, then end.
        std::sort(agenda->timed.begin(), agenda->timed.end(), before);
        std::sort(agenda->allDay.begin(), agenda->allDay.end(), before);
        agenda->window = window;
        return agenda;
    }

    std::mutex m_lock;
    std::vector<std::string> m_paths;
    std::vector<StoreEntry> m_entries;
    std::vector<std::shared_ptr<const CalendarEvents>> m_files;  // one per entry
    std::shared_ptr<const CalendarAgenda> m_agenda;
    unsigned m_reads = 0;
    StoreWatch m_watch{"the calendar"};
};

CalendarCache& Cache() {
    static CalendarCache* cache = new CalendarCache;  // never destroyed: threads may read during exit
    return *cache;
}

}  // namespace

// Nothing is dropped from the cache here; the next look compares the paths with those of the last
// build.
void SetCalendarPaths(const std::vector<std::string>& paths) { Paths().Set(paths); }

// With no calendar paths set, calendars are looked for where the task store lives.
std::vector<std::string> CalendarLocation() {
    if (std::vector<std::string> paths = Paths().Get(); !paths.empty()) return paths;
    return TaskStoreLocation().paths;
}

std::shared_ptr<const CalendarAgenda> ReadCalendars(int64_t now) { return Cache().Current(CalendarLocation(), now); }

unsigned CalendarReadCount() { return Cache().Reads(); }

HANDLE WatchCalendars() { return Cache().Watch().MakeListener(); }

void UnwatchCalendars(HANDLE change) { Cache().Watch().CloseListener(change); }

}  // namespace hs
