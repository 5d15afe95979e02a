// What each data field and task item shows: its number (when it has one) and
// its text, from the sources a paint is given, with the node's plural forms
// applied; and whether a node's conditions hold.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "template/agenda_fields.h"
#include "template/task_stats.h"
#include "template/task_titles.h"

struct TemplateNode;
struct FieldCondition;

// What a paint reads. A field whose source is not given shows 99, as every
// field without a source of its own does.
struct FieldSources {
    const TaskStats* stats = nullptr;
    const TaskTitles* titles = nullptr;  // null: no lines published (yet)
    bool clock = false;                  // the time fields read the clock
    const AgendaValues* agenda = nullptr;  // null: no agenda thread runs, its fields show 99
};

// A field's value: the number that plural forms, conditions and thresholds
// read (when it has one) and the text shown.
struct FieldValue {
    bool hasNumber;
    LONG number;
};

// The current local time as an OLE Automation date (the clock the host may
// pin), what due times and the day of a count are judged against.
DATE CurrentLocalDate();

// The number of a data field by its code, without its text: false when the
// field has no number from these sources.
bool DataFieldNumber(int32_t code, const FieldSources& sources, LONG* number);

// Fills the text (cut to capacity, terminated) of a data field or task item
// node from the sources, the node's plural forms applied; returns its number.
FieldValue FillDataField(const TemplateNode& node, const FieldSources& sources, WCHAR* text, size_t capacity);

// Whether a condition holds: the field has a number above the threshold.
bool ConditionHolds(const FieldCondition& condition, const FieldSources& sources);

// Task items: the line they show, or null when the kind has no such task.
const TaskLine* TaskLineOf(const TemplateNode& node, const FieldSources& sources);
