/*
 * Refuses every request with E_NOTIMPL, neither reading nor changing the parameters.
 */
#include "platform/image_decompressor.h"

extern "C" HS_EXPORT HRESULT DecompressImageIndirect(ImageDecompressParams* params) {
    return E_NOTIMPL;
}
