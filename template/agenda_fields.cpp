/*
 * Turns one set of gathered agenda values into what a single field shows. A field code is first
 * mapped to the source it reads, and a code without one is refused before anything is written.
 * Each remaining code picks either a text or a count, and one shared tail writes its number and
 * its characters. No state is kept between calls.
 */
#include "template/agenda_fields.h"

#include <algorithm>

namespace {

// The data field codes of the layout language.
enum : int32_t {
    // The numbers must stay equal to the DF_ codes in template/attributes.h, because callers pass
    // those codes straight in.
    kUnreadEmail = 5,
    kUnreadVMail = 6,
    kUnreadSMS = 7,
    kCarrier = 8,
    kProfile = 9,
    kCalTime = 10,
    kCalSubject = 11,
    kCalLocation = 12,
    kCalConflict = 13,
    kAlldaySubject = 14,
};

// Keeps one unit for the terminator: "12345" with a capacity of 2 becomes "1".
void WriteText(const std::u16string& value, WCHAR* text, size_t capacity) {
    if (capacity == 0) return;
    const size_t n = std::min(value.size(), capacity - 1);
    std::copy_n(value.data(), n, text);
    text[n] = 0;
}

void WriteCount(LONG value, WCHAR* text, size_t capacity) {
    const std::string digits = std::to_string(value);
    WriteText(std::u16string(digits.begin(), digits.end()), text, capacity);
}

}  // namespace

unsigned AgendaSourceOf(int32_t kind) {
    switch (kind) {
        case kCalTime: case kCalSubject: case kCalLocation: case kCalConflict: case kAlldaySubject:
            return kAgendaCalendar;
        case kUnreadEmail: return kAgendaMail;
        case kUnreadVMail: case kUnreadSMS: case kCarrier: case kProfile: return kAgendaModem;
        default: return 0;
    }
}

bool IsAgendaCount(int32_t kind) {
    return kind == kCalConflict || kind == kUnreadEmail || kind == kUnreadSMS || kind == kUnreadVMail;
}

bool AgendaFieldValue(int32_t kind, const AgendaValues* values, LONG* number, WCHAR* text, size_t capacity) {
    // The source check also guarantees that the switch below has a case for the kind, so a null
    // `shown` afterwards can only mean a count.
    if (!values || !AgendaSourceOf(kind)) return false;
    const std::u16string* shown = nullptr;
    LONG count = 0;
    switch (kind) {
        case kCalTime: shown = &values->calTime; break;
        case kCalSubject: shown = &values->calSubject; break;
        case kCalLocation: shown = &values->calLocation; break;
        case kAlldaySubject: shown = &values->alldaySubject; break;
        case kCarrier: shown = &values->carrier; break;
        case kProfile: shown = &values->profile; break;
        case kCalConflict: count = values->calConflict; break;
        case kUnreadEmail: count = values->unreadEmail; break;
        case kUnreadSMS: count = values->unreadSMS; break;
        case kUnreadVMail: count = values->unreadVMail; break;
    }
    if (shown) {
        *number = shown->empty() ? 0 : 1;
        WriteText(*shown, text, capacity);
    } else {
        *number = count;
        WriteCount(count, text, capacity);
    }
    return true;
}
