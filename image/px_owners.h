// The image library's former owners, now the platform's. Kept only for units
// being rewritten elsewhere at the moment; this header goes once they use the
// platform's names.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"

namespace px {
using FilePtr = hs::OwnedStream;
using GdiObject = hs::GdiObject;
using RegKey = hs::RegistryKey;
using MemoryDc = hs::MemoryDC;
}  // namespace px
