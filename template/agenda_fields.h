// The data fields that come from the user's calendars, mail and modem rather
// than from the task counters: the values one pass of the tasks plug-in's
// agenda thread gathered, and what each field shows of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

struct AgendaValues {
    std::u16string calTime;      // start of the next timed event, in the locale's short form
    std::u16string calSubject;   // its summary
    std::u16string calLocation;  // its location
    LONG calConflict = 0;        // events that overlap it
    std::u16string alldaySubject;  // summary of today's (else the next) all-day event
    LONG unreadEmail = 0;
    LONG unreadSMS = 0;
    LONG unreadVMail = 0;
    std::u16string carrier;
    std::u16string profile;
    bool operator==(const AgendaValues&) const = default;
};

// Which sources a layout's fields read, so that a pass asks nothing else.
enum AgendaSource : unsigned {
    kAgendaCalendar = 1,
    kAgendaMail = 2,
    kAgendaModem = 4,
};
// The sources of one data field kind; 0 for the task counters and the rest.
unsigned AgendaSourceOf(int32_t kind);
// Whether the kind is a count (its text is its number, so plural forms apply)
// rather than a text of its own.
bool IsAgendaCount(int32_t kind);

// Fills the field's number and text for a kind these values serve: a count
// is its number in decimal, a text field's number is 1 when it has a text and
// 0 when empty. False, touching nothing, for the other kinds (or no values).
// The text is cut to capacity units, terminator included.
bool AgendaFieldValue(int32_t kind, const AgendaValues* values, LONG* number, WCHAR* text, size_t capacity);
