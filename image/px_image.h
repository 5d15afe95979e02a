// PxImage: a device-independent bitmap in one heap block (header copy,
// palette, bottom-up pixel rows), its information block, and once loaded a
// GDI bitmap that Draw puts on a device context. One subclass per kind of
// source decodes into it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/image_type.h"
#include "image/px_export.h"
#include "platform/base/types.h"

class PxFile;

// Passed to Draw as the transparent colour: use the image's own one.
constexpr COLORREF PXIMAGE_OWN_TRANSCOLOR = 0xFDFEFF;

constexpr size_t PXIMAGE_ERROR_CAPACITY = 256;  // 255 characters and the terminator

// Per-image information: copied by CopyInfo, copies and assignments, taken
// over by Transfer.
struct PxImageInfo {
    DWORD type;                              // ImageType
    char lastError[PXIMAGE_ERROR_CAPACITY];  // always terminated
    LONG progress;
    LONG escape;         // > 0 cancels a decode; -1 asks the GIF decoder for dimensions only
    LONG transIndex;     // palette index shown as transparent, -1 for none
    RGBQUAD transColor;  // transparent colour of images without a palette
    BYTE jpegQuality;
    BYTE jpegScale;
    LONG frame;  // GIF frame, icon directory entry or icon index to load
    LONG numFrames;
    DWORD frameDelay;  // 1/100 s
    LONG xDpi;
    LONG yDpi;
    bool enabled;
    LONG xOffset;
    LONG yOffset;
    DWORD codecOption;
    RGBQUAD memoColor;  // nearest-colour memo: last colour searched,
    BYTE memoIndex;     // the index found for it,
    bool memoValid;     // and whether the palette is unchanged since
    DWORD flags;
    LONG pixelScale;  // pixels for each layout pixel; below 1 counts as 1
};

class PX_EXPORT PxImage {
public:
    explicit PxImage(DWORD type = IMAGE_TYPE_NONE);
    PxImage(const PxImage& src);  // copies the pixels
    PxImage(const PxImage& src, bool copyPixels);
    PxImage& operator=(const PxImage& src);
    virtual ~PxImage();

    // ---- virtual operations (in this order) ----
    // width / height -1: the image's own, in layout pixels (GetLayoutWidth,
    // GetLayoutHeight). transColor PXIMAGE_OWN_TRANSCOLOR:
    // the image's own transparent colour (GetTransColor).
    virtual bool Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor);
    virtual bool Load(const WCHAR* fileName);
    virtual bool Decode(PxFile* file);
    virtual DWORD GetFrameWidth(LONG frame);
    virtual DWORD GetFrameHeight(LONG frame);
    virtual DWORD GetFrameColors(LONG frame);
    virtual void SetRequestedSize(DWORD size);
    virtual void SetRequestedColors(DWORD colors);

    // ---- core ----
    // Frees the DIB block and the GDI bitmap; false (nothing freed) for a shadow.
    bool Destroy();
    // bpp is normalised to 1, 4, 8 or 24. Returns the DIB block or null (last
    // error set; the image is then empty).
    BYTE* Create(DWORD width, DWORD height, DWORD bpp, DWORD type);
    BYTE* GetBits(DWORD row = 0) const;  // row 0 is the bottom row
    DWORD GetSize() const;               // header + palette + pixels
    DWORD GetPaletteSize() const;
    RGBQUAD* GetPalette() const;
    // Takes over from's header, information and DIB block (not its GDI
    // bitmap); from is left empty with a zeroed header and information.
    bool Transfer(PxImage& from);
    void CopyInfo(const PxImage& from);  // only while this image has no DIB block
    bool IsInside(LONG x, LONG y) const;
    RGBQUAD GetTransColor() const;
    // Makes this image share src's DIB block without owning it (a shadow):
    // Destroy, Create and assignment then leave the block alone.
    bool Shadow(PxImage* src);
    bool IsShadow() const { return m_shadow != nullptr; }

    // Bound on palette + pixel bytes that Create accepts (process-wide).
    static void SetMaxMemory(uint64_t bytes);
    static uint64_t GetMaxMemory();
    static constexpr uint64_t kDefaultMaxMemory = 64ull << 20;

    // ---- drawing ----
    // A DIB section made from the DIB block, or 0; on hdc, or on a memory DC
    // made for the call when hdc is 0.
    HBITMAP MakeBitmap(HDC hdc = 0) const;
    HBITMAP GetBitmap() const { return m_bitmap; }
    // Hands the image a ready-made bitmap, which it owns from then on.
    void SetBitmap(HBITMAP bitmap);

    // ---- pixels and palettes (x from the left, y from the bottom row) ----
    RGBQUAD GetPaletteColor(DWORD index) const;
    BYTE GetPixelIndex(LONG x, LONG y) const;
    RGBQUAD GetPixelColor(LONG x, LONG y) const;
    void SetPixelIndex(LONG x, LONG y, BYTE index);
    void SetPixelColor(LONG x, LONG y, RGBQUAD color);
    BYTE GetNearestIndex(RGBQUAD color);
    void SetPalette(DWORD count, const BYTE* red, const BYTE* green = nullptr, const BYTE* blue = nullptr);
    void SetPalette(const RGBQUAD* palette, DWORD count);
    bool IsGrayScale() const;
    bool Negative();

    // ---- last-error text ----
    void SetLastErrorText(const char* text);     // replaces
    void AppendLastErrorText(const char* text);  // cut at 255 characters
    // printf-style; the arguments may include GetLastError() itself.
    void FormatLastError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- accessors ----
    BYTE* GetDIB() const;
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    DWORD GetEffWidth() const;
    WORD GetBpp() const;
    DWORD GetNumColors() const;
    DWORD GetClrImportant() const;
    DWORD GetType() const;
    const char* GetLastError() const;
    DWORD GetFrameDelay() const;
    void SetFrameDelay(DWORD delay);
    void GetOffset(LONG* x, LONG* y) const;
    void SetOffset(LONG x, LONG y);
    BYTE GetJpegQuality() const;
    void SetJpegQuality(BYTE quality);
    BYTE GetJpegScale() const;
    void SetJpegScale(BYTE scale);
    LONG GetXDPI() const;
    LONG GetYDPI() const;
    void SetXDPI(LONG dpi);
    void SetYDPI(LONG dpi);
    LONG GetProgress() const;
    void SetProgress(LONG progress);
    LONG GetEscape() const;
    void SetEscape(LONG escape);
    LONG GetTransIndex() const;
    void SetTransIndex(LONG index);
    void SetTransColor(RGBQUAD color);
    bool IsTransparent() const;
    DWORD GetCodecOption() const;
    void SetCodecOption(DWORD option);
    DWORD GetFlags() const;
    void SetFlags(DWORD flags);
    bool IsIndexed() const;
    bool IsValid() const;
    bool IsEnabled() const;
    void Enable(bool enable = true);
    // A picture taken for a dense screen has several pixels for each layout
    // pixel (an icon entry of 32 pixels shown as 16, a NAME@2x picture): its
    // layout size is its pixel size divided by that scale, rounded up. 1
    // unless its loader says otherwise.
    LONG GetPixelScale() const;
    void SetPixelScale(LONG scale);
    DWORD GetLayoutWidth() const;
    DWORD GetLayoutHeight() const;
    LONG GetNumFrames() const;
    void SetNumFrames(LONG frames);
    LONG GetFrame() const;
    void SetFrame(LONG frame);
    const BITMAPINFOHEADER& GetHeader() const { return m_header; }

    static const WCHAR* GetVersion();  // u"PxImage 1.0"

protected:
    // Load's decode of the opened file; a format that reads better from
    // memory than from a stream says so here.
    virtual bool DecodeStream(FILE* fp);
    void CopyFrom(const PxImage& src, bool copyPixels);
    void ClearMemo() { m_info.memoValid = false; }

    BYTE* m_dib;  // header copy, palette, pixel rows; null when empty
    BITMAPINFOHEADER m_header;
    DWORD m_effWidth;   // bytes per pixel row, a multiple of 4
    BYTE* m_pixels;     // start of the pixel rows inside m_dib
    PxImage* m_shadow;  // owner of a DIB block shared without owning it
    PxImageInfo m_info;
    HBITMAP m_bitmap;  // drawable copy, owned
};

// An exported record that library users copy whole; nothing here fills it.
struct PX_EXPORT tagPxTextInfo {
    WCHAR text[256];
    LOGFONTW font;
    COLORREF foreColor;
    COLORREF backColor;
    LONG opaque;
    LONG align;
    LONG smooth;
    LONG lineSpacing;

    tagPxTextInfo() = default;
    tagPxTextInfo(const tagPxTextInfo&) = default;
    tagPxTextInfo& operator=(const tagPxTextInfo& other);
};
