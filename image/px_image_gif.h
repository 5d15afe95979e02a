// GIF picture (GIF87a, GIF89a): one frame into a paletted image, or, for files
// without a global colour table whose first frame is smaller than the screen,
// every frame painted on a true-colour canvas of the screen's size.
#pragma once

#include <vector>

#include "image/px_image.h"
#include "platform/picture/gif_decoder.h"

class PX_EXPORT PxImageGIF : public PxImage {
public:
    PxImageGIF();
    PxImageGIF(const PxImageGIF& src);
    PxImageGIF& operator=(const PxImageGIF& src);
    ~PxImageGIF() override;

    bool Decode(PxFile* file) override;
    using PxImage::Decode;
    // Decodes from a caller's stream, which stays open.
    bool Decode(FILE* fp);
    // Reads one extension; the '!' introducer has been read already.
    bool DecodeExtension(PxFile* file);

    const char* GetComment() const { return m_comment; }
    LONG GetLoops() const { return m_loops; }
    LONG GetDisposal() const { return m_disposal; }

    // The data of a frame is read in blocks of this many bytes.
    static constexpr int kReadAhead = 16384;

protected:
    bool DecodeStream(FILE* fp) override;  // reads the file whole

    // Graphic control block as read: flags, delay (little-endian), transparent index.
    BYTE m_graphicControl[4];

    char m_comment[256];
    LONG m_loops;
    LONG m_disposal;

private:
    // The last frame the count met, whose pixels the image holds after the count.
    // Decoding them is put off until a failure shows them (the decode loop
    // replaces them on every other path); everything else the count's decode
    // leaves (the block, the error texts) is done right away.
    struct CountedFrame {
        bool pending = false;  // the pixels still have to be decoded
        long dataStart = 0;    // stream position of the minimum code size
        hs::GifImageDescriptor frame;
    };
    struct ColorTable;
    class DataReader;

    // The frame loop after the count: false for a failure, after which the
    // count's last frame is what the image shows.
    bool DecodeFrames(PxFile* file, const hs::GifScreen& screen, ColorTable& table, CountedFrame& counted);
    bool DecodeFrame(PxFile* file, const hs::GifImageDescriptor& frame, const hs::GifShownFrame& shown,
                     ColorTable& table);
    void KeepDimensionsOnly(DWORD width, DWORD height);
    void SetPaletteFromTable(const ColorTable& table, DWORD count);
    bool FinishCanvas(PxImage& canvas, const hs::GifScreen& screen, const std::vector<BYTE>& painted);
    LONG CountFrames(PxFile* file, const hs::GifScreen& screen, CountedFrame& last);
    void PrepareCountedFrame(PxFile* file, const hs::GifScreen& screen, long descriptorAt, CountedFrame& last);
    void FinishCountedFrame(PxFile* file, CountedFrame& last);
    bool SkipImage(PxFile* file, const hs::GifImageDescriptor& frame);
    bool SkipData(PxFile* file);
    bool CanPassOver(PxFile* file, const hs::GifImageDescriptor& frame, const ColorTable& table);
    // reportErrors false leaves the last-error text alone.
    hs::GifDataEnd RunDataDecoder(PxFile* file, const hs::GifImageDescriptor& frame, bool reportErrors = true);
    void ReportDataEnd(hs::GifDataEnd end);
    hs::GifDataEnd DecodeData(DataReader& reader, const hs::GifImageDescriptor& frame);
    bool OutputLine(BYTE* pixels, LONG length, hs::GifRowOrder& rows);
};
