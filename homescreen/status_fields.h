// What `homescreen status` prints: the fields the bands give
// (IHomeScreenBandFields), and the lines they make in each format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace homescreen {

class HomeScreen;

struct StatusField {
    std::string name;                 // as the layout language names it
    LONG number = 0;
    std::optional<std::string> text;  // UTF-8; none for a field that is a number only
    bool operator==(const StatusField&) const = default;
};

// Every field of every band that offers them, in band order; a name that an
// earlier band gave already keeps that band's value (two tasks bands count
// the same stores).
std::vector<StatusField> CollectFields(const HomeScreen& screen);

enum class StatusFormat { kJson, kWaybar, kText };

struct StatusStyle {
    StatusFormat format = StatusFormat::kJson;
    // --text: {NAME} stands for the field's value, {{ and }} for braces;
    // empty: the first field's value.
    std::string text;
    // --percentage NAME: Waybar's percentage is that field's number, kept
    // within 0 to 100; empty: no percentage.
    std::string percentage;
};

// False with a one-line reason when the template's braces do not pair or a
// name in them is empty.
bool CheckTemplate(const std::string& text, std::string* error);

// The names the style uses that none of the fields has, for a one-line
// error before the first line is printed.
std::vector<std::string> UnknownNames(const StatusStyle& style, const std::vector<StatusField>& fields);

// The template with each {NAME} replaced by the field's value ("" for a name
// no field has: a reloaded layout may have lost the band that gave it).
std::string ExpandTemplate(const std::string& text, const std::vector<StatusField>& fields);

// One line in the style's format, without its newline.
std::string FormatStatus(const StatusStyle& style, const std::vector<StatusField>& fields);

}  // namespace homescreen
