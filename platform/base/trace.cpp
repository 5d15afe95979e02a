/*
 * Writes trace text to the place an environment variable names. Formatted and UTF-16 text both end
 * up in TraceText, which builds the whole line first and then writes it under one process-wide
 * lock. The variable is read again on every call, and a line is dropped silently when its file
 * can't be opened.
 */
#include "platform/base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/base/wide_string.h"

namespace hs {
namespace {

std::mutex& TraceLock() {
    // Never destroyed, so that tracing still works while statics are torn down.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace

bool TraceEnabled() {
    const char* target = getenv("HOMESCREEN_TRACE");
    return target && *target;
}

void TraceText(std::string_view text) {
    const char* target = getenv("HOMESCREEN_TRACE");
    if (!target || !*target) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line(text);
    line += '\n';
    std::lock_guard<std::mutex> guard(TraceLock());
    if (std::string_view(target) == "-") {
        fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    // Opened per line, so that the trace survives a crash and several
    // processes can share one file.
    if (FILE* f = fopen(target, "ae")) {
        fwrite(line.data(), 1, line.size(), f);
        fclose(f);
    }
}

void TraceText16(const WCHAR* text) {
    if (TraceEnabled()) TraceText(ToUtf8(text));
}

void TraceFormat(const char* format, ...) {
    if (!TraceEnabled() || !format) return;
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the second
    // pass.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n >= 0) {
        std::string text(size_t(n) + 1, '\0');
        vsnprintf(text.data(), text.size(), format, args);
        text.resize(size_t(n));
        TraceText(text);
    }
    va_end(args);
}

}  // namespace hs
