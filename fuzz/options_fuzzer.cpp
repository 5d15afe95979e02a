// The host's command line: the input's words (split at NUL bytes) after the
// program's name. A command line that is refused says why; one that is
// taken holds values inside their documented ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "homescreen/options.h"

namespace {

void CheckRanges(const homescreen::Options& options) {
    if (options.scale < 1 || options.scale > 4) abort();
    if (options.intervalMs < 10 || options.intervalMs > 3600000) abort();
    if (options.width < 1 || options.width > 4096 || (options.depth != 16 && options.depth != 32)) abort();
    if (options.select < 0 || options.margin < 0 || options.margin > 4096) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    std::vector<std::string> words{"homescreen"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    homescreen::Options options;
    std::string error;
    if (homescreen::ParseCommandLine(static_cast<int>(words.size()), argv.data(), &options, &error)) {
        CheckRanges(options);
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        abort();  // one line that says why
    }
    SYSTEMTIME now;
    for (size_t i = 1; i < words.size(); ++i) homescreen::ParseNow(words[i], &now);
    return 0;
}
