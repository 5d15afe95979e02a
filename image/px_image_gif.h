// GIF picture (GIF87a, GIF89a): one frame into a paletted image, or, for files
// without a global colour table whose first frame is smaller than the screen,
// every frame painted on a true-colour canvas of the screen's size.
#pragma once

#include <vector>

#include "image/px_image.h"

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

    static constexpr int kReadAhead = 16384;
    static constexpr int kMaxCodes = 4096;

protected:
    // Graphic control block as read: flags, delay (little-endian), transparent index.
    BYTE m_graphicControl[4];

    // Row state of the frame being decoded (rows counted from the top).
    LONG m_interlaced;
    LONG m_nextRow;
    LONG m_rowStep;
    LONG m_frameHeight;
    LONG m_pass;

    // Read-ahead of the data decoder.
    LONG m_readIndex;
    LONG m_readCount;
    BYTE m_readBuffer[kReadAhead + 1];

    // LZW state.
    SHORT m_codeSize;
    SHORT m_clearCode;
    SHORT m_endCode;
    SHORT m_firstFree;
    SHORT m_codeLimit;
    SHORT m_nextFree;
    SHORT m_blockLeft;  // bytes left in the current sub-block; negative after the empty one
    SHORT m_bitsLeft;   // 0 between decodes: the LZW decoder keeps its bits on the stack
    BYTE m_currentByte;
    BYTE m_block[257];
    SHORT m_blockPos;  // read position in m_block (an index, so copies stay valid)
    BYTE m_stack[kMaxCodes];
    BYTE m_suffix[kMaxCodes];
    // The chains' prefixes are scratch like the tables above, but not bytes:
    // a copy of the image must not read them unwritten, so it takes none.
    struct PrefixTable {
        SHORT items[kMaxCodes];
        PrefixTable() {}
        PrefixTable(const PrefixTable&) {}
        PrefixTable& operator=(const PrefixTable&) { return *this; }
        SHORT& operator[](size_t i) { return items[i]; }
    };
    PrefixTable m_prefix;

    char m_comment[256];
    LONG m_loops;
    LONG m_disposal;

private:
    // How a run of the data decoder ended. Only the two that leave nothing to
    // show are told apart by the callers; the others keep the rows decoded so far.
    enum class DataStatus {
        kDone,         // end code, the empty sub-block, or a damaged stream
        kInputEnded,   // no minimum code size could be read
        kImageFull,    // a line came after the last row of the image
        kOutOfMemory,  // no line buffer
        kBadCodeSize,  // minimum code size outside 2..9
    };

    // The last frame the count met, whose pixels the image holds after the count.
    // Decoding them is put off until a failure shows them (the decode loop
    // replaces them on every other path); everything else the count's decode
    // leaves (the block, the error texts) is done right away.
    struct CountedFrame {
        bool pending = false;  // the pixels still have to be decoded
        long dataStart = 0;    // stream position of the minimum code size
        BYTE descriptor[9] = {};
    };
    struct Screen;
    struct ColorTable;
    class LzwDecoder;

    // The frame loop after the count: false for a failure, after which the
    // count's last frame is what the image shows.
    bool DecodeFrames(PxFile* file, const Screen& screen, ColorTable& table, CountedFrame& counted);
    bool DecodeFrame(PxFile* file, const BYTE* descriptor, DWORD width, DWORD height, ColorTable& table);
    void KeepDimensionsOnly(DWORD width, DWORD height);
    void SetPaletteFromTable(const ColorTable& table, DWORD count);
    bool FinishCanvas(PxImage& canvas, const Screen& screen, const std::vector<BYTE>& painted);
    LONG CountFrames(PxFile* file, DWORD screenWidth, DWORD screenHeight, DWORD globalSize, CountedFrame& last);
    void PrepareCountedFrame(PxFile* file, DWORD screenWidth, DWORD screenHeight, DWORD globalSize,
                             long descriptorAt, CountedFrame& last);
    void FinishCountedFrame(PxFile* file, CountedFrame& last);
    bool SkipImage(PxFile* file, const BYTE* descriptor);
    bool SkipData(PxFile* file);
    bool CanPassOver(PxFile* file, const BYTE* descriptor, const ColorTable& table);
    // reportErrors false leaves the last-error text alone.
    DataStatus RunDataDecoder(PxFile* file, LONG lineWidth, bool reportErrors = true);
    void ReportDataStatus(DataStatus status);
    void SkipRestOfData(PxFile* file, DataStatus status);
    int ReadByte(PxFile* file);
    int LoadSubBlock(PxFile* file);
    DataStatus DecodeData(PxFile* file, LONG lineWidth);
    DataStatus OutputLine(BYTE* pixels, LONG length);
    void ResetRows(const BYTE* descriptor);
};
