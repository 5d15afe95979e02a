// A reader of our own for the VTODO components that most task files are made
// of: a few properties written plainly, no recurrence, no time zone names. It
// reads only what the store serves and does so in one pass over the text,
// where libical builds and frees a tree of every property and parameter (the
// bulk of a large store's reading time and memory).
//
// It knows a narrow grammar on purpose. Whatever it is not certain to read as
// libical would (a TZID, a rule, an override, escapes in text, lower-case or
// quoted names, a value it cannot parse, nested components other than
// alarms) makes it decline, and the component is read by libical as before:
// a declined component costs one extra look at its lines, never a wrong task.
#pragma once

#include <string_view>

#include "platform/taskstore/ical_tasks.h"

namespace hs {

struct ScannedTodo {
    TaskRecord record;       // as libical's reading of a lone master gives it
    bool cancelled = false;  // left out of the store
};

// One VTODO component, from its BEGIN line through its END line. False when
// the component is not plain enough: it is then to be read by libical.
// Out is filled only when the result is true.
HS_EXPORT bool ScanPlainTodo(std::string_view component, ScannedTodo* out);

}  // namespace hs
