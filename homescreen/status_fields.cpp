/*
 * Gathers the named values a screen's bands offer and turns them into a status output: plain text,
 * a JSON object or Waybar's JSON. CollectFields hands each band that offers fields a sink that
 * fills one vector; the formatting functions then read that vector and keep nothing between calls.
 * Checking a template, finding its unknown names and expanding it share one walker, so they agree
 * on what a placeholder is. An unknown name expands to nothing without an error, so a caller that
 * wants it reported asks UnknownNames before FormatStatus.
 */
#include "homescreen/status_fields.h"

#include <algorithm>
#include <cstdio>

#include "homescreen/home_screen.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"

namespace homescreen {
namespace {

// The host's end of GetFields: lives on the stack for one collection.
class FieldCollector final : public hs::ComObject<FieldCollector, IHomeScreenFieldSink> {
public:
    // The vector is borrowed: it has to outlive the collector, which writes to it during each
    // Field call.
    explicit FieldCollector(std::vector<StatusField>* fields) : m_fields(fields) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IHomeScreenFieldSink, this}});
    }
    // A null or empty name is refused, as no template could refer to it. A null text means the
    // number is the value; an empty text still counts as text and hides the number.
    HRESULT Field(LPCWSTR name, LONG number, LPCWSTR text) override {
        if (!name || !*name) return E_INVALIDARG;
        StatusField field{hs::ToUtf8(name), number, std::nullopt};
        if (text) field.text = hs::ToUtf8(text);
        // The first field of a name wins: a later band giving it again gets S_OK, but its value is
        // dropped. Names in the vector thus stay unique, which keeps JSON keys unique too.
        const bool known = std::any_of(m_fields->begin(), m_fields->end(),
                                       [&](const StatusField& f) { return f.name == field.name; });
        if (!known) m_fields->push_back(std::move(field));
        return S_OK;
    }
    // Owned by its caller's frame, never deleted through Release.
    void OnFinalRelease() {}

private:
    std::vector<StatusField>* m_fields;
};

// The pointer leads into the vector, so it holds only until the vector changes.
const StatusField* Find(const std::vector<StatusField>& fields, const std::string& name) {
    for (const StatusField& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::string ValueText(const StatusField& field) { return field.text ? *field.text : std::to_string(field.number); }

// Walks the template: `literal` gets each piece of plain text, `name` each
// {NAME}. False at the first brace that does not pair.
template <class Literal, class Name>
bool WalkTemplate(const std::string& text, Literal literal, Name name, std::string* error) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Doubled braces are tested first, or "{{" would be taken for the start of a name. "{{a}}
        // {b}" gives the literals "{", "a", "}" and " ", then the name "b".
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal(std::string(1, c));
            i += 2;
        } else if (c == '}') {
            if (error) *error = "a '}' at " + std::to_string(i + 1) + " closes no '{' (write }} for a brace)";
            return false;
        } else if (c == '{') {
            // Looking for either brace catches an opening one inside a name: "{a{b}" fails at
            // position 1 instead of yielding the name "a{b". Positions in messages count bytes
            // from 1.
            const size_t close = text.find_first_of("{}", i + 1);
            if (close == std::string::npos || text[close] != '}') {
                if (error) *error = "the '{' at " + std::to_string(i + 1) + " is not closed (write {{ for a brace)";
                return false;
            }
            if (close == i + 1) {
                if (error) *error = "the {} at " + std::to_string(i + 1) + " names no field";
                return false;
            }
            // The name is passed on exactly as written, spaces included, so "{ a}" does not match
            // a field "a".
            name(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const size_t next = text.find_first_of("{}", i);
            const size_t end = next == std::string::npos ? text.size() : next;
            literal(text.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

void AppendJsonString(std::string* out, const std::string& utf8) {
    out->push_back('"');
    for (const char c : utf8) {
        // Where char is signed, bytes of multibyte UTF-8 are negative and would pass the test for
        // control characters; as unsigned they fall through and are copied unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(c);
        } else if (c == '\n') {
            out->append("\\n");
        } else if (c == '\t') {
            out->append("\\t");
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out->append(escaped);
        } else {
            out->push_back(c);
        }
    }
    out->push_back('"');
}

void AppendJsonValue(std::string* out, const StatusField& field) {
    if (field.text) AppendJsonString(out, *field.text);
    else out->append(std::to_string(field.number));
}

// Without a template, the first collected field's value stands alone, so band order decides what
// is shown.
std::string TextOf(const StatusStyle& style, const std::vector<StatusField>& fields) {
    if (!style.text.empty()) return ExpandTemplate(style.text, fields);
    return fields.empty() ? std::string() : ValueText(fields.front());
}

std::string JsonObject(const std::vector<StatusField>& fields) {
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ",";
        AppendJsonString(&out, fields[i].name);
        out += ":";
        AppendJsonValue(&out, fields[i]);
    }
    return out + "}";
}

// Waybar's custom module, return-type json: the text for the bar, every
// field for the tooltip, a CSS class for each counter whose number is not 0
// (#custom-tasks.overdueTasks { color: red; }; texts such as titles are no
// style), and the percentage that picks one of the module's format-icons.
std::string WaybarObject(const StatusStyle& style, const std::vector<StatusField>& fields) {
    // The tooltip is gathered raw and escaped once as a whole below; each class is quoted here,
    // since the list goes into the array as it is.
    std::string tooltip, classes;
    for (const StatusField& f : fields) {
        if (!tooltip.empty()) tooltip += "\n";
        tooltip += f.name + ": " + ValueText(f);
        if (f.number == 0 || f.text) continue;
        if (!classes.empty()) classes += ",";
        AppendJsonString(&classes, f.name);
    }
    std::string out = "{\"text\":";
    AppendJsonString(&out, TextOf(style, fields));
    out += ",\"tooltip\":";
    AppendJsonString(&out, tooltip);
    out += ",\"class\":[" + classes + "]";
    if (!style.percentage.empty()) {
        const StatusField* f = Find(fields, style.percentage);
        // A field with text still counts by its number here. 140 gives 100 and -5 gives 0.
        const LONG percent = f ? std::clamp<LONG>(f->number, 0, 100) : 0;
        out += ",\"percentage\":" + std::to_string(percent);
    }
    return out + "}";
}

}  // namespace

std::vector<StatusField> CollectFields(const HomeScreen& screen) {
    std::vector<StatusField> fields;
    FieldCollector collector(&fields);
    for (size_t i = 0; i < screen.BandCount(); ++i) {
        hs::ComPtr<IHomeScreenBandFields> offered =
            screen.BandAt(i).Offered<IHomeScreenBandFields>(IID_IHomeScreenBandFields);
        // The result is not looked at: whatever a band gave before failing stays in the list.
        if (offered) offered->GetFields(&collector);
    }
    return fields;
}

bool CheckTemplate(const std::string& text, std::string* error) {
    return WalkTemplate(text, [](const std::string&) {}, [](const std::string&) {}, error);
}

// Names come once each, in order of first use, with the percentage's last. The template is checked
// whatever the format; a bad brace ends the walk, leaving the names before it noted.
std::vector<std::string> UnknownNames(const StatusStyle& style, const std::vector<StatusField>& fields) {
    std::vector<std::string> unknown;
    auto note = [&](const std::string& name) {
        if (!Find(fields, name) && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
            unknown.push_back(name);
    };
    WalkTemplate(style.text, [](const std::string&) {}, note, nullptr);
    if (!style.percentage.empty()) note(style.percentage);
    return unknown;
}

std::string ExpandTemplate(const std::string& text, const std::vector<StatusField>& fields) {
    std::string out;
    WalkTemplate(
        text, [&](const std::string& piece) { out += piece; },
        [&](const std::string& name) {
            // With a = 3 and no field b, "{a}/{b}" becomes "3/".
            if (const StatusField* f = Find(fields, name)) out += ValueText(*f);
        },
        nullptr);
    return out;
}

// The plain JSON form ignores both template and percentage. Both JSON forms escape line breaks
// inside values, so the replacement below is for text alone.
std::string FormatStatus(const StatusStyle& style, const std::vector<StatusField>& fields) {
    switch (style.format) {
        case StatusFormat::kJson: return JsonObject(fields);
        case StatusFormat::kWaybar: return WaybarObject(style, fields);
        case StatusFormat::kText: break;
    }
    // A line per change: a field's own line break would make two.
    std::string line = TextOf(style, fields);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace homescreen
