// The kept font matches read back from their file's answer lines; a unit of
// its own, the reader of a file anyone could have written.
#include "platform/gdi/internal/font_matches.h"

namespace hs::gdi {
namespace {

// "M family weight italic file index fcWeight fcSlant families...".
bool ParseMatch(const KeptFields& f, FontMatches* kept) {
    FontMatch m;
    int weight = 0, italic = 0;
    if (f[0] != "M" || f.size() < 8 || !ParseKeptNumber(f[2], 1, 1000, &weight) ||
        !ParseKeptNumber(f[3], 0, 1, &italic) || f[4].empty() || f[4][0] != '/' ||
        !ParseKeptNumber(f[5], 0, 0xFFFF, &m.index) || !ParseKeptNumber(f[6], 0, 1000, &m.fcWeight) ||
        !ParseKeptNumber(f[7], 0, 1000, &m.fcSlant) || kept->size() >= kMaxKeptFontMatches)
        return false;
    m.file = f[4];
    m.families.assign(f.begin() + 8, f.end());
    (*kept)[FontRequest(f[1], weight, italic != 0)] = std::move(m);
    return true;
}

}  // namespace

bool ParseKeptFontMatches(const std::vector<KeptFields>& answers, FontMatches* matches) {
    FontMatches kept;
    for (const KeptFields& f : answers)
        if (!ParseMatch(f, &kept)) return false;
    *matches = std::move(kept);
    return true;
}

}  // namespace hs::gdi
