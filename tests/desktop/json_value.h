// A reader of the JSON that swaymsg prints (its outputs and its tree): just
// enough JSON for the tests to walk objects and arrays by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hs_test {

class JsonValue {
public:
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

    // Null when the text is not one JSON value.
    static JsonValue Parse(const std::string& text);

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::kNull; }
    // A member of an object (null when absent or not an object).
    const JsonValue& operator[](const std::string& name) const;
    // The items of an array (none when not an array).
    const std::vector<JsonValue>& Items() const { return m_items; }
    double Number() const { return m_number; }
    int Int() const { return static_cast<int>(m_number); }
    bool Bool() const { return m_bool; }
    const std::string& String() const { return m_string; }

private:
    friend class JsonParser;
    Kind m_kind = Kind::kNull;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::map<std::string, JsonValue> m_members;
};

}  // namespace hs_test
