// Entity references the layout reader leaves as they are written. XML
// predefines five names and the character references; the reader reads no
// document type and expands no other name, so "&copy;" is drawn as those
// six characters. check says so where each stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace homescreen {

struct LiteralEntity {
    size_t offset = 0;  // of the '&', in bytes
    std::string reference;  // "&copy;"
};

// Every such reference in text and attribute values, in order; those in
// comments, CDATA sections, processing instructions and a document type
// are no references.
std::vector<LiteralEntity> LiteralEntities(std::string_view text);

// The finding for one: what it is and what is drawn instead.
std::string LiteralEntityFinding(const LiteralEntity& entity);

}  // namespace homescreen
