// Date and time formats kept between processes.
//
// Building an ICU formatter reads much of ICU's locale data; for a process
// that writes one time and one date it is most of the cost of the texts. A
// format ICU built is compared, over a set of dates and times, with the
// same pattern written from the calendar's names without ICU
// (date_pattern.h); when every text is the same, the pattern and names are
// kept, otherwise the format is noted as ICU's own. They are kept in
// $XDG_CACHE_HOME/homescreen/date-formats (~/.cache when unset) with what
// they depend on: ICU's version, its libraries and data (identity and age)
// and ICU_DATA. While that holds, a later process writes the kept formats
// without starting ICU's formatters at all.
//
// Thread-safe.
#pragma once

#include <unicode/datefmt.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kept_answers.h"

#include "platform/locale/internal/date_pattern.h"

namespace hs::locale {

struct KeptFormat {
    std::u16string pattern;  // ICU's
    std::vector<PatternPart> parts;
    CalendarNames names;
};

enum class KeptKind { kNone, kOurs, kIcuOnly };

// Formats by key; null for a format only ICU writes.
using KeptFormats = std::map<std::string, std::shared_ptr<const KeptFormat>>;

// The kept file's answer lines as formats; false, with *formats unchanged,
// when one of them is not a format as this process writes them (a damaged or
// planted file: then none counts).
bool ParseKeptFormats(const std::vector<KeptFields>& answers, KeptFormats* formats);

// What is kept for the key (the format's kind, locale and pattern or style,
// as the caller builds its formatters' keys): nothing yet, a format written
// here (*format set), or a format only ICU writes.
KeptKind FindKeptFormat(const std::string& key, std::shared_ptr<const KeptFormat>* format);

// Judges ICU's formatter for the key and keeps the verdict (and the file).
// `kind` is 'T' for times (always of 2000-01-01) or 'D' for dates (always
// at noon), the texts the formatter is asked for.
void KeepFormat(const std::string& key, char kind, const icu::DateFormat& format);

}  // namespace hs::locale
