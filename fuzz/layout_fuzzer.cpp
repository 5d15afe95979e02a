// The host's reading of a layout file: the load as render and run do it and
// as check does it (blanks kept), the words and place of a text that is not
// XML, the entity references drawn as written, and the host's own findings,
// each of which must name a place inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "homescreen/layout.h"
#include "homescreen/layout_check.h"
#include "homescreen/layout_parse_error.h"
#include "homescreen/literal_entities.h"

namespace {

// A place past the text's last line is a finding nobody can find.
void CheckPlace(int line, int column, const std::string& text) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 0 || line > lines || column < 0 || (line > 0 && column == 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    const std::string text = hs_fuzz::Stretched(data, size);
    // A new file name each time in turn, as a person saving over the layout.
    static unsigned serial = 0;
    const std::string path = hs_fuzz::WriteScratchFile("layout-" + std::to_string(serial++ % 2) + ".xml", text);

    for (bool keepBlanks : {false, true}) {
        homescreen::Layout layout;
        homescreen::LayoutError error;
        if (!homescreen::LoadLayout(path, &layout, &error, keepBlanks)) {
            if (error.text.empty()) abort();  // a refusal always says why
            CheckPlace(error.place.line, error.place.column, text);
            error.Where(path);
        }
    }
    const homescreen::LayoutError described = homescreen::DescribeLayoutParseError(text);
    CheckPlace(described.place.line, described.place.column, text);
    for (const homescreen::LiteralEntity& entity : homescreen::LiteralEntities(text)) {
        if (entity.offset >= text.size() || text.compare(entity.offset, entity.reference.size(), entity.reference) != 0)
            abort();
        homescreen::LiteralEntityFinding(entity);
    }
    std::vector<homescreen::LayoutFinding> findings;
    std::string error;
    int64_t height = 0;
    if (homescreen::CheckLayoutFile(path, 1, &findings, &error, true, &height)) {
        for (const homescreen::LayoutFinding& finding : findings) {
            CheckPlace(finding.line, finding.column, text);
            homescreen::FormatFinding(path, finding);
        }
    }
    homescreen::LayoutIsTransparent(path);
    return 0;
}
