/*
 * Reports zero icons for every request and leaves both handle arrays unwritten.
 */
#include "platform/shell_images.h"

extern "C" HS_EXPORT UINT ExtractIconExW(LPCWSTR fileName, int iconIndex, HICON* large, HICON* small, UINT count) {
    return 0;
}
