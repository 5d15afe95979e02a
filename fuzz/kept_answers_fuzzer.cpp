// The files of answers kept between processes: the input as a whole kept
// file, and as the answer lines after a stamp that holds, read back in the
// scratch cache folder; answers that are read are written and read again,
// and must come back the same. Those answers then go to the readers of kept
// font matches and of kept date formats, and each format read writes a few
// dates. The input is also read as a date pattern of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/base/wide_string.h"
#include "platform/gdi/internal/font_matches.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kept_answers.h"
#include "platform/locale/internal/date_pattern.h"
#include "platform/locale/internal/kept_formats.h"

namespace {

constexpr hs::KeptFile kWhole = {"fuzz-whole", "homescreen fuzz answers 1"};
constexpr hs::KeptFile kStamped = {"fuzz-stamped", "homescreen fuzz answers 1"};
constexpr hs::KeptFile kAgain = {"fuzz-again", "homescreen fuzz answers 1"};
constexpr const char* kVariables[] = {"HS_FUZZ_KEPT"};
const char kVersion[] = "1";

hs::KeptStamp Stamp() {
    hs::KeptStamp stamp;
    stamp.version = kVersion;
    stamp.variables = kVariables;
    stamp.paths = {hs_fuzz::Scratch() + "/registry", hs_fuzz::Scratch() + "/none"};
    return stamp;
}

std::string CacheFolder() { return hs_fuzz::Scratch() + "/cache/homescreen"; }

// The stamp lines as the writer writes them, once: what an input follows to
// be read as answers.
const std::string& StampText() {
    static const std::string* text = [] {
        hs::WriteKeptAnswers(kStamped, Stamp(), {});
        auto* made = new std::string;
        const hs::OwnedStream in(fopen((CacheFolder() + "/" + kStamped.name).c_str(), "rb"));
        if (!in) abort();  // the scratch cache folder must keep answers
        int c;
        while ((c = fgetc(in.Get())) != EOF) *made += char(c);
        return made;
    }();
    return *text;
}

void Put(const hs::KeptFile& file, const std::string& text) {
    hs_fuzz::WriteScratchFile(std::string("cache/homescreen/") + file.name, text);
}

SYSTEMTIME Moment(WORD year, WORD month, WORD day, WORD hour) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = 7;
    t.wSecond = 59;
    return t;
}

void WriteDates(const std::vector<hs::locale::PatternPart>& parts, const hs::locale::CalendarNames& names) {
    for (const SYSTEMTIME& t : {Moment(1601, 1, 1, 0), Moment(2024, 2, 29, 12), Moment(30827, 12, 31, 23)})
        hs::locale::FormatPattern(parts, names, t);
}

void ReadAnswers(const std::vector<hs::KeptFields>& answers) {
    hs::gdi::FontMatches matches;
    hs::gdi::ParseKeptFontMatches(answers, &matches);
    hs::locale::KeptFormats formats;
    if (!hs::locale::ParseKeptFormats(answers, &formats)) return;
    for (const auto& [key, format] : formats)
        if (format) WriteDates(format->parts, format->names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& scratch = hs_fuzz::Scratch();
    static const bool prepared = [&] {
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        setenv("HS_FUZZ_KEPT", "kept", 1);
        std::filesystem::create_directories(CacheFolder());
        std::filesystem::permissions(CacheFolder(), std::filesystem::perms::owner_all);
        return true;
    }();
    (void)prepared;
    const std::string input = hs_fuzz::Stretched(data, size);
    std::vector<hs::KeptFields> answers;

    Put(kWhole, input);
    if (hs::ReadKeptAnswers(kWhole, kVersion, kVariables, &answers)) ReadAnswers(answers);

    Put(kStamped, StampText() + input);
    if (hs::ReadKeptAnswers(kStamped, kVersion, kVariables, &answers)) {
        ReadAnswers(answers);
        hs::WriteKeptAnswers(kAgain, Stamp(), answers);
        std::vector<hs::KeptFields> again;
        if (!hs::ReadKeptAnswers(kAgain, kVersion, kVariables, &again) || again != answers) abort();
    }

    std::vector<hs::locale::PatternPart> parts;
    if (hs::locale::CompilePattern(hs::ToUtf16(input), &parts)) {
        hs::locale::CalendarNames names;
        for (auto& kind : names.months) kind.fill(u"Month");
        for (auto& kind : names.weekdays) kind.fill(u"Day");
        names.marks = {u"AM", u"PM"};
        WriteDates(parts, names);
    }
    return 0;
}
