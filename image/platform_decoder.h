// The platform's picture decompressor as the image classes that hand it
// their files' bytes (JPEG, PNG) run it: the read buffer, the parameter
// record, and the bitmap and header that come back.
#pragma once

#include <string>

#include "platform/base/types.h"

class PxFile;

namespace px {

// Decodes the stream into a DIB section of `depth` bits (0: the screen's),
// with `transparentOverride` as the record's field, scaled down to fit
// maxSide x maxSide (kMaxDecodedSide for the full picture).
// On success `bitmap` holds the section (replacing nothing: the caller passes
// its field emptied) and `header` and `effWidth` describe it. On failure
// `error` is the image's last-error text: the library's own text followed by
// the platform's reason, so that users learn what was wrong with the file; a
// bitmap obtained before the failure stays in `bitmap`.
constexpr int kMaxDecodedSide = 1024;
bool DecompressFile(PxFile* file, int depth, COLORREF transparentOverride, int maxSide, HBITMAP& bitmap,
                    BITMAPINFOHEADER& header, DWORD& effWidth, std::string& error);

// `text` followed by the reason the platform's last picture service gave,
// when it gave one.
std::string WithPlatformReason(const char* text);

}  // namespace px
