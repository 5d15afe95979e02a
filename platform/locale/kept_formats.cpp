/*
 * Decides whether a format of ICU's can be written without ICU, and remembers the answer in memory
 * and in a file. KeepFormat has Judge compare the two ways of writing over the probes, then hands
 * the verdict to the one KeptTable, which saves all it holds. FindKeptFormat asks the same table,
 * which reads the file at its first use. A null format is a verdict too, "only ICU writes this",
 * and differs from a key that is not there. NameFields, ReadNames and ParseFormat share one order
 * of fields and must change together.
 */
#include "platform/locale/internal/kept_formats.h"

#include <link.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/base/wide_string.h"
#include "platform/kernel/kept_answers.h"

namespace hs::locale {
namespace {

constexpr KeptFile kFile = {"date-formats", "homescreen date formats 1"};
// Bounds the table both ways: Keep adds nothing past it, and a file with more formats than this is
// refused whole.
constexpr size_t kMaxKept = 256;
// ICU looks for data of its own there before the data built in.
constexpr const char* kEnvironment[] = {"ICU_DATA"};
// 4 * 19 + 2 = 78 names, so an "F" line has 81 fields with its tag, key and pattern.
constexpr size_t kNameFields = CalendarNames::kKinds * (12 + 7) + 2;

// Borrows the string's buffer: the view must be used or copied before the UnicodeString changes or
// goes away.
std::u16string_view View(const icu::UnicodeString& s) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

std::string IcuVersion() {
    UVersionInfo version;
    u_getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, text);
    return text;
}

// ICU's libraries, its data among them, as this process loaded them.
std::vector<std::string> IcuFiles() {
    std::vector<std::string> files;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // Picked by path, so that data libraries named the same way are listed too. Returning
            // 0 keeps the walk going to the next library.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/libicu"))
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &files);
    return files;
}

bool NamesOf(const icu::DateFormatSymbols& symbols, CalendarNames* names) {
    using Symbols = icu::DateFormatSymbols;
    // These two arrays run in the order of CalendarNames::Kind, as k indexes all three: 1 is
    // kAbbreviated, FORMAT and ABBREVIATED. Reordering the enum alone would file names under the
    // wrong kind.
    const Symbols::DtContextType contexts[] = {Symbols::FORMAT, Symbols::FORMAT, Symbols::STANDALONE,
                                               Symbols::STANDALONE};
    const Symbols::DtWidthType widths[] = {Symbols::WIDE, Symbols::ABBREVIATED, Symbols::WIDE, Symbols::ABBREVIATED};
    for (int k = 0; k < CalendarNames::kKinds; ++k) {
        int32_t count = 0;
        const icu::UnicodeString* months = symbols.getMonths(count, contexts[k], widths[k]);
        // A calendar with a thirteenth month does not fit CalendarNames and is left to ICU.
        if (!months || count != 12) return false;
        for (int i = 0; i < 12; ++i) names->months[k][i] = View(months[i]);
        const icu::UnicodeString* days = symbols.getWeekdays(count, contexts[k], widths[k]);
        if (!days || count != 8) return false;  // [0] is unused, Sunday is 1
        for (int i = 0; i < 7; ++i) names->weekdays[k][i] = View(days[i + 1]);
    }
    int32_t count = 0;
    const icu::UnicodeString* marks = symbols.getAmPmStrings(count);
    if (!marks || count != 2) return false;
    names->marks[0] = View(marks[0]);
    names->marks[1] = View(marks[1]);
    return true;
}

// The day of the week stays 0 whatever the date, which does no harm here: FormatPattern works it
// out itself.
SYSTEMTIME Moment(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// What the formatter is asked for, in the ways its texts could differ: every
// hour (and both halves of the day) for a time; every month, both kinds of
// year, days of one and two digits and every weekday for a date.
std::vector<SYSTEMTIME> Probes(char kind) {
    std::vector<SYSTEMTIME> probes;
    if (kind == 'T') {
        // The factors spread minutes and seconds over one and two digits: hour 5 gives 05:35:05,
        // hour 9 gives 09:03:57.
        for (WORD h = 0; h < 24; ++h)
            probes.push_back(Moment(2000, 1, 1, h, static_cast<WORD>(h * 7 % 60), static_cast<WORD>(h * 13 % 60)));
        probes.push_back(Moment(2000, 1, 1, 0, 0, 0));
        probes.push_back(Moment(2000, 1, 1, 23, 59, 59));
        return probes;
    }
    // 2009 shows whether a short year keeps its zero, and 10000 and 30827 whether five digits are
    // written alike. The years are dealt out in turn over 48 dates: January takes the first four,
    // February the last four. No day is past 28, so each exists in every month.
    const WORD years[] = {2026, 1999, 2000, 2009, 1601, 9999, 10000, 30827};
    const WORD days[] = {1, 9, 10, 28};
    size_t n = 0;
    for (WORD month = 1; month <= 12; ++month)
        for (WORD day : days) probes.push_back(Moment(years[n++ % 8], month, day, 12, 0, 0));
    // 2026-01-04 is a Sunday, so these seven days run through the week to Saturday.
    for (WORD day = 4; day <= 10; ++day) probes.push_back(Moment(2026, 1, day, 12, 0, 0));
    probes.push_back(Moment(2024, 2, 29, 12, 0, 0));
    probes.push_back(Moment(2026, 12, 31, 12, 0, 0));
    return probes;
}

// ICU's formatter as a pattern and names, when those write every probe as
// ICU does; null when they do not.
std::shared_ptr<const KeptFormat> Judge(char kind, const icu::DateFormat& format) {
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(&format);
    // Other kinds of DateFormat have no pattern to take.
    if (!simple) return nullptr;
    auto kept = std::make_shared<KeptFormat>();
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    kept->pattern = View(pattern);
    const icu::DateFormatSymbols* symbols = simple->getDateFormatSymbols();
    if (!CompilePattern(kept->pattern, &kept->parts) || !symbols || !NamesOf(*symbols, &kept->names)) return nullptr;
    for (const SYSTEMTIME& t : Probes(kind)) {
        icu::UnicodeString text;
        // The probe's fields are passed as a GMT instant, so the texts can agree only if the
        // formatter writes in GMT; in another zone the hours would be shifted.
        format.format(static_cast<UDate>(MillisecondsFromEpoch(t)), text);
        // One difference settles it. A locale with digits of its own fails here, since
        // AppendNumber writes Western ones.
        if (View(text) != FormatPattern(kept->parts, kept->names, t)) return nullptr;
    }
    return kept;
}

KeptFields NameFields(const CalendarNames& names) {
    KeptFields fields;
    for (const auto& kind : names.months)
        for (const std::u16string& name : kind) fields.push_back(ToUtf8(name));
    for (const auto& kind : names.weekdays)
        for (const std::u16string& name : kind) fields.push_back(ToUtf8(name));
    for (const std::u16string& mark : names.marks) fields.push_back(ToUtf8(mark));
    return fields;
}

// From the fields after the key and the pattern; false when a name is
// longer than a locale's would be.
bool ReadNames(const KeptFields& f, size_t at, CalendarNames* names) {
    // Takes fields in the order NameFields wrote them, with no check of the end: ParseFormat has
    // compared the count before.
    auto read = [&](std::u16string* name) {
        *name = ToUtf16(f[at++]);
        return name->size() <= kMaxNameUnits;
    };
    for (auto& kind : names->months)
        for (std::u16string& name : kind)
            if (!read(&name)) return false;
    for (auto& kind : names->weekdays)
        for (std::u16string& name : kind)
            if (!read(&name)) return false;
    for (std::u16string& mark : names->marks)
        if (!read(&mark)) return false;
    return true;
}

// "F key pattern names..." for a format written here, "I key" for one
// only ICU writes.
bool ParseFormat(const KeptFields& f, KeptFormats* kept) {
    if (f[0] == "I" && f.size() == 2) {
        (*kept)[f[1]] = nullptr;
        return true;
    }
    if (f[0] != "F" || f.size() != 3 + kNameFields) return false;
    auto format = std::make_shared<KeptFormat>();
    format->pattern = ToUtf16(f[2]);
    // The parts are not in the file but cut again from the pattern, so a pattern read back passes
    // the same checks as one from ICU.
    if (!CompilePattern(format->pattern, &format->parts)) return false;
    if (!ReadNames(f, 3, &format->names)) return false;
    (*kept)[f[1]] = std::move(format);
    return true;
}

class KeptTable {
public:
    KeptKind Find(const std::string& key, std::shared_ptr<const KeptFormat>* format) {
        std::lock_guard<std::mutex> hold(m_lock);
        Load();
        auto it = m_kept.find(key);
        // *format is left alone when the key is unknown, and set to null when only ICU writes it.
        if (it == m_kept.end()) return KeptKind::kNone;
        *format = it->second;
        return it->second ? KeptKind::kOurs : KeptKind::kIcuOnly;
    }

    void Keep(const std::string& key, std::shared_ptr<const KeptFormat> format) {
        std::lock_guard<std::mutex> hold(m_lock);
        // The file has to be read before anything is added: Save writes the whole table, and
        // without this the formats kept earlier would be missing from it.
        Load();
        // The first verdict for a key stands. When the table is full the new one is dropped, and
        // Find goes on answering kNone for it.
        if (m_kept.size() >= kMaxKept || m_kept.count(key)) return;
        m_kept.emplace(key, std::move(format));
        Save();
    }

private:
    // Reads the file once; what it holds counts only while ICU is as it was.
    void Load() {
        if (m_loaded) return;
        // Set before the read, so a file that is missing or refused is not tried again by this
        // process.
        m_loaded = true;
        std::vector<KeptFields> answers;
        if (!ReadKeptAnswers(kFile, IcuVersion(), kEnvironment, &answers)) return;
        // The result can be ignored: on a refusal m_kept stays empty, as it was.
        ParseKeptFormats(answers, &m_kept);
    }

    void Save() const {
        KeptStamp stamp;
        stamp.version = IcuVersion();
        stamp.variables = kEnvironment;
        stamp.paths = IcuFiles();
        std::vector<KeptFields> answers;
        for (const auto& [key, format] : m_kept) {
            if (!format) {
                answers.push_back({"I", key});
                continue;
            }
            KeptFields f = {"F", key, ToUtf8(format->pattern)};
            const KeptFields names = NameFields(format->names);
            f.insert(f.end(), names.begin(), names.end());
            answers.push_back(std::move(f));
        }
        WriteKeptAnswers(kFile, stamp, answers);
    }

    // Guards both members below; Load and Save expect it to be held.
    std::mutex m_lock;
    bool m_loaded = false;
    KeptFormats m_kept;
};

KeptTable& Kept() {
    static KeptTable* kept = new KeptTable;  // never destroyed: texts may be asked for during exit
    return *kept;
}

}  // namespace

bool ParseKeptFormats(const std::vector<KeptFields>& answers, KeptFormats* formats) {
    // Filled apart and moved over at the end, so that a bad line halfway leaves *formats as it
    // was.
    KeptFormats kept;
    for (const KeptFields& f : answers)
        if (kept.size() >= kMaxKept || !ParseFormat(f, &kept)) return false;
    *formats = std::move(kept);
    return true;
}

KeptKind FindKeptFormat(const std::string& key, std::shared_ptr<const KeptFormat>* format) {
    return Kept().Find(key, format);
}

// Judge runs before Keep takes the lock, so lookups do not wait while ICU writes the probes. Two
// threads may judge the same key at once; the later verdict is then dropped.
void KeepFormat(const std::string& key, char kind, const icu::DateFormat& format) { Kept().Keep(key, Judge(kind, format)); }

}  // namespace hs::locale
