/*
 * Works out the number and the text of a data field or task item from the sources a paint hands
 * in. FillDataField tries task lines, then the clock, then the agenda values, and leaves the rest
 * to DataFieldNumber, which conditions also call directly so that they judge the number without
 * building a text. Counts pass through the node's plural forms on their way to the text, while
 * texts go out unchanged. Nothing is kept between calls, but the task counters may change during
 * one, so each is read through Counter.
 */
#include "template/field_values.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/locale/text_rules.h"
#include "template/attributes.h"
#include "template/node_rules.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"

namespace {

constexpr LONG kNoSourceNumber = 99;

// Each counter is one aligned 32-bit value that the statistics thread may be
// replacing: it is read once, whole.
LONG Counter(const LONG& counter) { return __atomic_load_n(&counter, __ATOMIC_RELAXED); }

// Completed tasks as a whole percentage of all tasks, rounded down so that
// 100 means every task is done; 0 without tasks.
LONG Progress(const TaskStats& stats) {
    // The two counters are read one after the other and may come from different updates. Building
    // the total from the same `completed` keeps the result within 0 to 100 even then, and 64 bits
    // keep the product by 100 from overflowing. With 2 completed and 1 pending, 200 / 3 gives 66.
    const int64_t completed = std::max<LONG>(Counter(stats.completed), 0);
    const int64_t all = completed + std::max<LONG>(Counter(stats.pending), 0);
    return all == 0 ? 0 : static_cast<LONG>(completed * 100 / all);
}

std::u16string NumberText(LONG value) {
    std::u16string out;
    for (char c : std::to_string(value)) out.push_back(static_cast<char16_t>(c));
    return out;
}

// The form the number takes, # replaced by the number; the number alone
// when the node gives no form for its category and no "other".
std::u16string WithPluralForm(const NodeRules* rules, LONG number) {
    const std::u16string digits = NumberText(number);
    if (!rules || std::none_of(std::begin(rules->formPresent), std::end(rules->formPresent), [](bool b) { return b; }))
        return digits;
    // The category indexes both formPresent and forms. A missing category falls back to "other",
    // and a missing "other" to the bare digits.
    int category = hs::PluralCategoryOf(number);
    if (!rules->formPresent[category]) category = hs::PLURAL_OTHER;
    if (!rules->formPresent[category]) return digits;
    std::u16string out;
    // Every mark in the form is replaced, so "# of #" with 3 gives "3 of 3"; a form without a mark
    // shows no number.
    for (const WCHAR* c = rules->forms[category]; *c; ++c) {
        if (*c == kNumberMark)
            out += digits;
        else
            out.push_back(*c);
    }
    return out;
}

// The clock's time as the node asks for it: local or system time, moved by
// its offset in minutes.
SYSTEMTIME TimeOfField(const TemplateNode& node) {
    SYSTEMTIME now{};
    if (node.systemTimeBase)
        GetSystemTime(&now);
    else
        GetLocalTime(&now);
    // A DATE counts in days, so 90 minutes are added as 90 / 1440 = 0.0625. If either conversion
    // fails, the unmoved time is kept.
    if (node.offset != 0) {
        DATE date = 0;
        SYSTEMTIME moved{};
        if (SystemTimeToVariantTime(&now, &date) && VariantTimeToSystemTime(date + node.offset / 1440.0, &moved))
            now = moved;
    }
    return now;
}

std::u16string TimeFieldText(const TemplateNode& node) {
    // An empty picture becomes null, which makes the formatting calls use the locale's own form.
    const WCHAR* picture = node.rules && node.rules->timePicture[0] ? node.rules->timePicture : nullptr;
    const SYSTEMTIME now = TimeOfField(node);
    WCHAR text[kNodeTextCapacity] = {};
    int written = 0;
    if (node.kind == DF_TIME_STRING) {
        written = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, picture, text, int(kNodeTextCapacity));
    } else if (picture && lstrcmpW(picture, kLongDateFormat) == 0) {
        // This value is a keyword and not a picture, so it is turned into the flag and no picture
        // is passed.
        written = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, text, int(kNodeTextCapacity));
    } else {
        // GetDateFormatW takes a style flag or a picture, not both, hence 0 as soon as there is a
        // picture.
        written = GetDateFormatW(LOCALE_USER_DEFAULT, picture ? 0 : DATE_SHORTDATE, &now, picture, text,
                                 int(kNodeTextCapacity));
    }
    return written > 0 ? std::u16string(text) : std::u16string();
}

}  // namespace

DATE CurrentLocalDate() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    DATE date = 0;
    SystemTimeToVariantTime(&now, &date);
    return date;
}

// False and 99 are different answers: without task statistics the counters and the progress have
// no number, so conditions on them fail, whereas an agenda field without its values yields 99,
// which a condition compares like any other number.
bool DataFieldNumber(int32_t code, const FieldSources& sources, LONG* number) {
    const TaskStats* stats = sources.stats;
    const LONG* counter = nullptr;
    switch (code) {
        case DF_PENDING_TASKS:
            counter = stats ? &stats->pending : nullptr;
            break;
        case DF_OVERDUE_TASKS:
            counter = stats ? &stats->overdue : nullptr;
            break;
        case DF_COMPLETED_TASKS:
            counter = stats ? &stats->completed : nullptr;
            break;
        case DF_TODAYS_TASKS:
            counter = stats ? &stats->dueToday : nullptr;
            break;
        case DF_TOMORROWS_TASKS:
            counter = stats ? &stats->dueTomorrow : nullptr;
            break;
        case DF_YESTERDAYS_TASKS:
            counter = stats ? &stats->dueYesterday : nullptr;
            break;
        case DF_PROGRESS:
            if (!stats) return false;
            *number = Progress(*stats);
            return true;
        case DF_TIME_STRING:
        case DF_DATE_STRING:
            if (sources.clock) return false;  // a text, no number
            *number = kNoSourceNumber;
            return true;
        default:
            if (AgendaSourceOf(code) != 0 && sources.agenda) {
                // Only the number is wanted here, but the call also writes a text; two units are
                // enough because it cuts to the capacity.
                WCHAR unused[2];
                return AgendaFieldValue(code, sources.agenda, number, unused, 2);
            }
            *number = kNoSourceNumber;
            return true;
    }
    if (!counter) return false;
    *number = Counter(*counter);
    return true;
}

// taskIndex counts from 1, so 1 reads lines[0], and an index past the end gives null. The pointer
// leads into sources.titles and is valid only as long as those lines are.
const TaskLine* TaskLineOf(const TemplateNode& node, const FieldSources& sources) {
    if (!sources.titles || !node.rules) return nullptr;
    const int32_t kind = node.rules->taskKind;
    if (kind < 0 || kind >= kTaskKindCount || node.rules->taskIndex < 1) return nullptr;
    const auto& lines = sources.titles->lines[static_cast<size_t>(kind)];
    const size_t at = static_cast<size_t>(node.rules->taskIndex) - 1;
    return at < lines.size() ? &lines[at] : nullptr;
}

FieldValue FillDataField(const TemplateNode& node, const FieldSources& sources, WCHAR* text, size_t capacity) {
    FieldValue value{false, 0};
    std::u16string shown;
    // Task items leave hasNumber false, and without a line their text stays empty instead of
    // showing 99.
    if (node.kind == NODE_TASK_TITLE || node.kind == NODE_TASK_DUE) {
        if (const TaskLine* line = TaskLineOf(node, sources))
            shown = node.kind == NODE_TASK_TITLE ? line->summary : hs::DueTimeText(line->due, CurrentLocalDate());
    } else if ((node.kind == DF_TIME_STRING || node.kind == DF_DATE_STRING) && sources.clock) {
        shown = TimeFieldText(node);
    } else if (WCHAR agendaText[kNodeTextCapacity] = {};
               AgendaSourceOf(node.kind) != 0 &&
               AgendaFieldValue(node.kind, sources.agenda, &value.number, agendaText, kNodeTextCapacity)) {
        // A count takes the node's plural forms; a text field shows its text.
        value.hasNumber = true;
        shown = IsAgendaCount(node.kind) ? WithPluralForm(node.rules, value.number) : std::u16string(agendaText);
    } else {
        // Agenda fields also arrive here when no agenda values are given, and get their 99 from
        // DataFieldNumber.
        value.hasNumber = DataFieldNumber(node.kind, sources, &value.number);
        // The substituted 99 counts as a real number from here on, so the plural forms below apply
        // to it too.
        if (!value.hasNumber) value = {true, kNoSourceNumber};
        shown = WithPluralForm(node.rules, value.number);
    }
    hs::CopyWide(text, capacity, shown.c_str());
    return value;
}

// Field 0 means no condition and holds, while a negative field does not. The comparison is strict:
// with a threshold of 0, a count of 0 fails and 1 holds.
bool ConditionHolds(const FieldCondition& condition, const FieldSources& sources) {
    if (condition.field == 0) return true;
    LONG number = 0;
    return condition.field > 0 && DataFieldNumber(condition.field, sources, &number) && number > condition.above;
}
