// How a decoding core ended. A picture cut short is not the same as a
// damaged one: what was decoded before the end of the input is kept and
// shown, where damaged input is refused with a reason.
#pragma once

namespace hs {

enum class DecodeResult {
    kComplete,    // every byte the format promised was there and made sense
    kIncomplete,  // the input ended early; what was decoded up to there stands
    kInvalid,     // the input contradicts the format; nothing decoded is trusted
};

}  // namespace hs
