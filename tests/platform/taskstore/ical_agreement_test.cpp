// The plain-component scanner against libical: on every text, the store's
// reading (scanner first) and libical's alone give the same tasks and the same
// report; and the scanner does take the plain forms it is there for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/taskstore/ical_scanner.h"
#include "platform/taskstore/ical_tasks.h"
#include "tests/support/test_time.h"

namespace {

// The variable is there for its initialiser, which sets the zone before the tests run. UTC values
// become local dates, so the results depend on it: 23:30 UTC on 22 December is 00:30 on the 23rd
// in Berlin.
const bool kZoneSet = hs_test::UseTimeZone("Europe/Berlin");

// Writes each task as one bracketed line in list order, so that a failed comparison shows which
// field or position differs.
std::string Describe(const std::vector<hs::TaskRecord>& tasks) {
    std::ostringstream out;
    // The default six digits would hide the time of day: 46379.0208333, half past midnight on 23
    // December 2026, would print as 46379. Twelve digits leave seven for the fraction, about a
    // hundredth of a second.
    out.precision(12);
    for (const hs::TaskRecord& t : tasks)
        out << "[" << t.texts.Uid() << "|" << t.texts.Subject() << "|" << t.texts.Categories() << "|" << t.texts.Body()
            << "| due " << t.due << " start " << t.start << " done " << t.dateCompleted << " % " << t.percent
            << " prio " << t.priority << " class " << t.sensitivity << " n " << t.components << " c " << t.completed
            << " r " << t.recurring << " alarm " << t.reminder << "]\n";
    return out.str();
}

// Reads the same text twice and reports differences without stopping, so one call can show a
// mismatch in the tasks and in the report. The name just labels the failure.
void ExpectAgreement(const std::string& text, const std::string& name) {
    hs::ICalendarReport scannedReport, libicalReport;
    const auto scanned = hs::ReadTasksFromICalendar(text, &scannedReport);
    const auto libical = hs::ReadTasksFromICalendar(text, &libicalReport, hs::ICalendarReading::LibicalOnly);
    EXPECT_EQ(Describe(scanned), Describe(libical)) << name;
    // The records are compared whole as well, because the text above rounds its numbers and covers
    // just the fields it prints.
    EXPECT_TRUE(scanned == libical) << name;
    EXPECT_TRUE(scannedReport == libicalReport) << name;
}

// The body has to be empty or end with a line break, since END:VCALENDAR is appended directly and
// would otherwise run into the last line.
std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The UID is fixed, so two of these in one calendar are duplicates of each other, which
// DuplicateUidFirstHolds relies on.
std::string Component(const std::string& lines) { return "BEGIN:VTODO\r\nUID:t1\r\n" + lines + "END:VTODO\r\n"; }

// The name becomes part of the test's name, so it must be unique within its list and hold just
// letters, digits or underscores.
struct Form {
    const char* name;
    std::string lines;  // of one VTODO with UID t1
    bool plain;         // taken by the scanner
};

class OneComponent : public testing::TestWithParam<Form> {};

// Asking the scanner directly gives the comparison its worth: if it declined a form it should
// take, both readings would come from libical and agree without testing anything. A form that is
// not plain must be declined, yet the full read still has to agree.
TEST_P(OneComponent, ScannerTakesPlainFormsAndAgreesWithLibical) {
    const Form& f = GetParam();
    const std::string component = Component(f.lines);
    hs::ScannedTodo scanned;
    // The scanner gets the bare component, without the calendar around it. Its answer alone is
    // checked here; the values are compared through the full read below.
    EXPECT_EQ(hs::ScanPlainTodo(component, &scanned), f.plain);
    ExpectAgreement(Calendar(component), f.name);
}

// Taking a form does not mean that each line in it is well formed: a second DUE holding garbage is
// passed over, and bytes that are not UTF-8 are taken too. In FoldedDue the line break and the one
// blank after it vanish, giving 20261222T093000; in FoldedTextsWithTabs the second blank belongs
// to the text.
INSTANTIATE_TEST_SUITE_P(
    Plain, OneComponent,
    testing::Values(
        Form{"DateDue", "DUE;VALUE=DATE:20261222\r\n", true}, Form{"DateWithoutValueType", "DUE:20261222\r\n", true},
        Form{"UtcDueIntoNextLocalDay", "DUE:20261222T233000Z\r\n", true},
        Form{"UtcDueInSummerTime", "DUE:20260701T100000Z\r\n", true},
        Form{"FloatingDue", "DUE;VALUE=DATE-TIME:20261222T093000\r\n", true}, Form{"LeapDay", "DUE:20280229\r\n", true},
        Form{"FarDates", "DUE:99991231T230000Z\r\nDTSTART:10000101T000000\r\n", true},
        Form{"UtcAtTheEpochAndPast2038", "DUE:19700101T000000Z\r\nDTSTART:20400301T120000Z\r\n", true},
        Form{"StartAndDue", "DTSTART:20261201T090000\r\nDUE:20261202T090000Z\r\n", true},
        Form{"FoldedDue", "DUE:2026122\r\n 2T093000\r\n", true},
        Form{"FoldedTextsWithTabs", "SUMMARY:a long\r\n  summary\r\nDESCRIPTION:x\r\n\ty\r\n", true},
        Form{"SecondDueIgnored", "DUE:20261222\r\nDUE:garbage\r\n", true},
        Form{"StatusCompleted", "STATUS:COMPLETED\r\nDUE:20261222\r\n", true},
        Form{"StatusLowerCase", "STATUS:completed\r\n", true}, Form{"StatusCanceled", "STATUS:CANCELED\r\n", true},
        Form{"StatusCancelled", "STATUS:CANCELLED\r\nDUE:20261222\r\n", true},
        Form{"StatusNeedsAction", "STATUS:NEEDS-ACTION\r\n", true},
        Form{"CompletedUtc", "COMPLETED:20261201T100000Z\r\n", true},
        Form{"CompletedFloating", "COMPLETED:20261201T100000\r\n", true},
        Form{"PercentClamped", "PERCENT-COMPLETE:250\r\n", true},
        Form{"PercentNinetyNine", "PERCENT-COMPLETE:99\r\nPRIORITY:05\r\n", true},
        Form{"ClassConfidential", "CLASS:CONFIDENTIAL\r\n", true}, Form{"ClassLowerCase", "CLASS:private\r\n", true},
        Form{"CategoriesJoined", "CATEGORIES:home, garden\r\nCATEGORIES:work\r\n", true},
        Form{"TextWithPunctuationAndUtf8", "SUMMARY:caf\xC3\xA9; tea, cake: now\r\n", true},
        Form{"PaddedText", "SUMMARY:  padded \t\r\n", true},
        Form{"BytesThatAreNotUtf8", "SUMMARY:caf\xE9 \xFF\xFE\r\nDESCRIPTION:\xC3\r\n", true},
        Form{"AlarmWithItsOwnCompleted",
             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nCOMPLETED:20261201\r\nEND:VALARM\r\n", true},
        Form{"OtherPropertiesIgnored", "DTSTAMP:20261201T000000Z\r\nX-FOO;X-P=1:bar\\,baz\r\nSEQUENCE:3\r\n", true}),
    [](const testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

// Several cases sit just across the line from a plain form. 19700101T000000Z is taken, but one
// second earlier is not; a date-only COMPLETED is taken inside an alarm, but not on the task
// itself; blanks around a SUMMARY are accepted, but not one after a DUE. Declining is no verdict
// on the data: a rule or an escaped comma is ordinary iCalendar.
INSTANTIATE_TEST_SUITE_P(
    LeftToLibical, OneComponent,
    testing::Values(
        Form{"ZonedDue", "DUE;TZID=Europe/Berlin:20261222T170000\r\n", false},
        Form{"Rule", "DUE:20261222\r\nRRULE:FREQ=WEEKLY\r\n", false},
        Form{"Override", "RECURRENCE-ID;VALUE=DATE:20261222\r\n", false},
        Form{"ExtraDates", "DUE:20261222\r\nRDATE:20261224\r\nEXDATE:20261222\r\n", false},
        Form{"EscapedText", "SUMMARY:a\\, b\\nc\r\n", false}, Form{"LowerCaseName", "due:20261222\r\n", false},
        Form{"QuotedParameter", "SUMMARY;ALTREP=\"cid:x\":hi\r\n", false},
        Form{"TextParameter", "SUMMARY;LANGUAGE=de:Hallo\r\n", false},
        Form{"UnreadableDue", "DUE:20261222T1\r\n", false}, Form{"NoSuchDay", "DUE:20260230\r\n", false},
        Form{"DateValueWithTime", "DUE;VALUE=DATE:20261222T093000\r\n", false},
        Form{"UtcBeforeTheEpoch", "DUE:19691231T235959Z\r\n", false},
        Form{"CompletedDateOnly", "COMPLETED:20261201\r\n", false},
        Form{"CompletedUnreadable", "COMPLETED:yesterday\r\n", false}, Form{"EmptyText", "SUMMARY:\r\n", false},
        Form{"SignedPriority", "PRIORITY:-1\r\n", false}, Form{"UnreadablePercent", "PERCENT-COMPLETE:abc\r\n", false},
        Form{"EmptyCategory", "CATEGORIES:a,,b\r\n", false},
        Form{"NestedComponent", "BEGIN:X-THING\r\nX-A:1\r\nEND:X-THING\r\n", false},
        Form{"AlarmInAlarm", "BEGIN:VALARM\r\nBEGIN:VALARM\r\nEND:VALARM\r\nEND:VALARM\r\n", false},
        Form{"BareCarriageReturn", "SUMMARY:a\rDUE:20261222\r\n", false},
        Form{"NulByte", std::string("SUMMARY:a\0b\r\n", 14), false}, Form{"LineWithoutColon", "GARBAGE\r\n", false},
        Form{"EmptyLine", "\r\n", false}, Form{"BlankAfterTheValue", "DUE:20261222 \r\n", false}),
    [](const testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

// Whole calendars: what the store groups by UID stays with libical, and the
// order of the tasks holds across the two readers.
TEST(ScannerAgreement, CalendarsOfSeveralComponents) {
    // PlainBetweenSeries places a plain task between a weekly master and its override, so grouping
    // by UID must not disturb the order. DamageAround leaves b without an END, so the next
    // BEGIN:VTODO falls inside it, and then ends the text inside d; both reports must agree on
    // such losses.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"DuplicateUidFirstHolds", Calendar(Component("DUE:20261222\r\n") + Component("DUE:20261230\r\n"))},
        {"PlainBetweenSeries",
         Calendar("BEGIN:VTODO\r\nUID:s\r\nDUE;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VTODO\r\n" +
                  Component("DUE:20261222\r\n") +
                  "BEGIN:VTODO\r\nUID:s\r\nRECURRENCE-ID;VALUE=DATE:20261201\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n" +
                  "BEGIN:VTODO\r\nSUMMARY:no uid\r\nSTATUS:CANCELLED\r\nEND:VTODO\r\nBEGIN:VTODO\r\nEND:VTODO\r\n")},
        {"LineFeedsOnly", "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:a\nDUE:20261222T100000Z\nEND:VTODO\nEND:VCALENDAR\n"},
        {"LastLineWithoutBreak", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\r\nEND:VTODO"},
        {"DamageAround", Calendar(Component("") + "BEGIN:VTODO\r\nUID:b\r\n" + Component("SUMMARY:c\r\n")) +
                             "BEGIN:VTODO\r\nUID:d\r\n"},
    };
    for (const auto& c : cases) ExpectAgreement(c.text, c.name);
}

// Every store the fuzzer replays: its corpus, the test data, the examples.
TEST(ScannerAgreement, EveryStoreOfTheCorpusAndTheTestData) {
    namespace fs = std::filesystem;
    size_t stores = 0;
    for (const char* folder : {"fuzz/corpus/task_store", "tests/data/ics", "examples"}) {
        const fs::path root = fs::path(HS_SOURCE_DIR) / folder;
        // A folder that does not exist makes this iterator throw, which fails the test.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Files without a task are not counted, but they are still compared.
            if (text.str().find("BEGIN:VTODO") != std::string::npos) ++stores;
            ExpectAgreement(text.str(), entry.path().string());
        }
    }
    // Without a minimum the test would pass on empty folders, having compared nothing.
    EXPECT_GT(stores, 2u);  // the folders were found and hold task stores
}

}  // namespace
