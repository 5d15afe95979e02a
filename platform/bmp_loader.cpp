#include "platform/shell_images.h"

extern "C" HS_EXPORT HBITMAP SHLoadDIBitmap(LPCWSTR fileName) { return 0; }
