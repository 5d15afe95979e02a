/*
 * Checks the two PxFile streams: PxIOFile on a C FILE and PxMemFile on a growing memory buffer.
 * Both follow the same idea of ownership: a stream or buffer passed in stays the caller's, one the
 * object opened itself is released by Close. For memory the owner can change, through GetBuffer or
 * when the buffer has to grow. The tests also pin down the return values for missing streams,
 * refused seeks and reads past the end, which differ between the two classes.
 */
#include "image/px_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/test_env.h"

namespace {

// Exposes the capacity, which the growth rule is about.
class ProbedMemFile : public PxMemFile {
public:
    using PxMemFile::PxMemFile;
    // The bytes allocated; Size() gives the bytes in use.
    uint32_t Capacity() const { return m_Edge; }
    bool OwnsBuffer() const { return m_bFreeOnClose; }
};

// The memory must come from malloc, because a PxMemFile that takes the buffer over grows and frees
// it itself. The bytes count up from `first`, so a value read back tells its offset.
uint8_t* MallocBytes(size_t n, uint8_t first) {
    auto* p = static_cast<uint8_t*>(malloc(n));
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(first + i);
    return p;
}

// The failure values differ: Tell gives 0, not -1, and Close succeeds.
TEST(PxIOFileTest, WithoutStreamEveryOperationGivesItsFailureValue) {
    PxIOFile file;
    char byte = 0;
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.GetC(), -1);
    EXPECT_EQ(file.Error(), -1);
    EXPECT_EQ(file.Read(&byte, 1, 1), 0u);
    EXPECT_EQ(file.Write(&byte, 1, 1), 0u);
    EXPECT_FALSE(file.Seek(0, SEEK_SET));
    EXPECT_FALSE(file.Flush());
    EXPECT_FALSE(file.PutC('x'));
    EXPECT_TRUE(file.Close());
}

TEST(PxIOFileTest, CallersStreamIsNeverClosed) {
    std::string path = hs_test::WriteFile(hs_test::MakeTempDir("iofile") + "/a.bin", "abcdef");
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    {
        // Handing over an open FILE does not hand over its ownership, so neither Close nor the
        // destructor may close it.
        PxIOFile file(fp);
        EXPECT_EQ(file.Size(), 6);
        EXPECT_EQ(file.GetC(), 'a');
        EXPECT_EQ(file.Tell(), 1);                    // Size keeps the position
        EXPECT_FALSE(file.Open(path.c_str(), "rb"));  // already holds one
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(file.GetC(), 'b');  // still the same, still open
    }
    // The destructor left it open too.
    EXPECT_EQ(fgetc(fp), 'c');
    // The test closes its own stream; had the object closed it, the read above would already have
    // been invalid.
    EXPECT_EQ(fclose(fp), 0);
}

TEST(PxIOFileTest, OpenedStreamIsOwnedAndReadsToTheEnd) {
    std::string path = hs_test::WriteFile(hs_test::MakeTempDir("iofile") + "/b.bin", "xyz");
    PxIOFile file;
    // A failed Open leaves the object empty, so the next Open is accepted.
    EXPECT_FALSE(file.Open((path + ".missing").c_str(), "rb"));
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    char buffer[8] = {};
    // Three bytes are all there is; the zeroed buffer ends the string for the comparison below.
    EXPECT_EQ(file.Read(buffer, 1, 8), 3u);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(file.GetC(), -1);
    EXPECT_TRUE(file.Eof());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.Size(), -1);  // forgotten after closing
}

TEST(PxMemFileTest, ReadsStopAtTheEndWithWholeItems) {
    // The buffer is the caller's until GetBuffer(false) at the end of the test; without that call
    // nobody would free it.
    ProbedMemFile file(MallocBytes(100, 0), 100);
    uint8_t out[200];
    EXPECT_EQ(file.Read(out, 1, 200), 100u);
    EXPECT_EQ(out[99], 99);
    EXPECT_EQ(file.Read(out, 1, 200), 0u);  // at the end: nothing, not an error
    EXPECT_EQ(file.Error(), 0);

    ASSERT_TRUE(file.Seek(90, SEEK_SET));
    memset(out, 0xEE, sizeof out);
    // 12 bytes are asked for and 10 are left. All 10 are copied and the position moves to 100, but
    // the result counts whole items: 10 / 4 = 2.
    EXPECT_EQ(file.Read(out, 4, 3), 2u);  // 10 bytes copied, 2 whole items
    EXPECT_EQ(out[9], 99);
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_EQ(file.Tell(), 100);

    ASSERT_TRUE(file.Seek(0, SEEK_SET));
    // An item size of zero or a null target reads nothing and leaves the position alone.
    EXPECT_EQ(file.Read(out, 0, 5), 0u);
    EXPECT_EQ(file.Read(nullptr, 1, 5), 0u);
    EXPECT_EQ(file.Tell(), 0);
    // An item count whose byte size does not fit still reads what is left.
    EXPECT_EQ(file.Read(out, 2, SIZE_MAX), 50u);
    file.GetBuffer(false);  // the stream frees the caller's buffer
}

TEST(PxMemFileTest, GrowthRuleAddsWhole4096ByteSteps) {
    struct Case {
        size_t first, second;
        uint32_t capacity;
    } cases[] = {
        {10, 0, 4096}, {4096, 0, 4096}, {4097, 0, 8192}, {4096, 1, 8192}, {100, 10000, 12288},
    };
    for (const Case& c : cases) {
        ProbedMemFile file;
        ASSERT_TRUE(file.Open());
        std::string bytes(c.first + c.second, 'q');
        EXPECT_EQ(file.Write(bytes.data(), 1, c.first), c.first);
        if (c.second) {
            EXPECT_EQ(file.Write(bytes.data(), 1, c.second), c.second);
        }
        // For 100 + 10000 the first write makes the capacity 4096. The second needs 10100 bytes,
        // 6004 more, which takes two steps: 4096 + 8192 = 12288.
        EXPECT_EQ(file.Capacity(), c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(file.Size(), static_cast<long>(c.first + c.second));
    }
}

TEST(PxMemFileTest, SeekBeyondTheEndThenPutCGrowsAndTakesTheBuffer) {
    ProbedMemFile file(MallocBytes(10, 0), 10);
    EXPECT_FALSE(file.OwnsBuffer());
    // Seeking past the end is allowed and allocates nothing: the position is 15 of 10 bytes, which
    // Eof and Error report and reads answer with nothing.
    ASSERT_TRUE(file.Seek(5, SEEK_END));
    EXPECT_EQ(file.Tell(), 15);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Error(), 1);
    uint8_t out[4];
    EXPECT_EQ(file.Read(out, 1, 4), 0u);
    EXPECT_EQ(file.GetC(), -1);

    ASSERT_TRUE(file.PutC(0xAB));
    // Steps are added to the present capacity, not rounded to a multiple of 4096, so 10 becomes
    // 4106.
    EXPECT_EQ(file.Capacity(), 10u + 4096u);
    // Growing made the buffer the stream's own. This is checked before GetBuffer(false), which
    // also gives the stream ownership and would hide the result.
    EXPECT_TRUE(file.OwnsBuffer());
    EXPECT_EQ(file.Size(), 16);
    EXPECT_EQ(file.GetBuffer(false)[15], 0xAB);
    // The old bytes survive the growth.
    EXPECT_EQ(file.GetBuffer(false)[9], 9);
    // The position, 16, now equals the size and is no longer beyond it.
    EXPECT_EQ(file.Error(), 0);
}

TEST(PxMemFileTest, WriteBeyondTheEndRaisesTheSize) {
    PxMemFile file;
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Seek(3, SEEK_SET));
    EXPECT_EQ(file.Write("abcd", 2, 2), 2u);
    // Writing 4 bytes at position 3 of an empty stream makes the size 3 + 4 = 7.
    EXPECT_EQ(file.Size(), 7);
    ASSERT_TRUE(file.Seek(-4, SEEK_CUR));
    EXPECT_EQ(file.GetC(), 'a');
    ASSERT_TRUE(file.Seek(0, SEEK_SET));
    EXPECT_EQ(file.Write("Z", 1, 1), 1u);
    EXPECT_EQ(file.Size(), 7);  // rewriting inside leaves the size
    EXPECT_EQ(file.Write(nullptr, 1, 1), 0u);
    EXPECT_EQ(file.Write("Z", 0, 1), 0u);
}

TEST(PxMemFileTest, SeekRefusals) {
    PxMemFile none;
    EXPECT_FALSE(none.Seek(0, SEEK_SET));
    EXPECT_EQ(none.Tell(), -1);
    EXPECT_EQ(none.Size(), -1);
    EXPECT_TRUE(none.Eof());
    EXPECT_EQ(none.Error(), -1);
    EXPECT_FALSE(none.Flush());
    EXPECT_FALSE(none.PutC(1));
    EXPECT_EQ(none.Write("a", 1, 1), 0u);

    PxMemFile file;
    ASSERT_TRUE(file.Open());
    // A stream that already has a buffer refuses to open another.
    EXPECT_FALSE(file.Open());
    ASSERT_TRUE(file.Seek(2, SEEK_SET));
    EXPECT_FALSE(file.Seek(-1, SEEK_SET));
    // From position 2 this would lead to -1.
    EXPECT_FALSE(file.Seek(-3, SEEK_CUR));
    // 3 is none of SEEK_SET, SEEK_CUR and SEEK_END.
    EXPECT_FALSE(file.Seek(0, 3));
    EXPECT_EQ(file.Tell(), 2);  // unchanged by the refusals
    EXPECT_TRUE(file.Flush());
}

TEST(PxMemFileTest, DetachedBufferOutlivesClose) {
    PxMemFile file;
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.PutC('k'));
    // Passing true makes the caller the owner, so Close must not free the buffer and the test
    // does.
    uint8_t* buffer = file.GetBuffer(true);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(buffer[0], 'k');  // still allocated (ASan would object otherwise)
    free(buffer);
}

TEST(PxMemFileTest, CloseFreesOnlyOwnedBuffers) {
    // An array on the stack: freeing it would be an error, so this also catches a Close that
    // ignores ownership.
    uint8_t callers[4] = {1, 2, 3, 4};
    {
        PxMemFile file(callers, sizeof callers);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(file.Size(), 4);  // not owned, so kept
        EXPECT_EQ(file.GetC(), 1);
    }
    PxMemFile owned;
    ASSERT_TRUE(owned.Open());
    ASSERT_TRUE(owned.PutC(1));
    EXPECT_TRUE(owned.Close());
    EXPECT_EQ(owned.Size(), -1);
    // Closing again, with no buffer left, still succeeds.
    EXPECT_TRUE(owned.Close());
}

TEST(PxMemFileTest, PutCGoesThroughWriteInTheBaseClass) {
    // The base PutC is a one-byte Write.
    struct Counting : PxMemFile {
        int writes = 0;
        size_t Write(const void* b, size_t s, size_t c) override {
            ++writes;
            // The qualified call reaches the real Write; an unqualified one would call itself
            // without end.
            return PxMemFile::Write(b, s, c);
        }
        // Names the PxFile version, so the test does not depend on how PxMemFile does PutC.
        bool PutC(unsigned char c) override { return PxFile::PutC(c); }
    } file;
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.PutC('x'));
    EXPECT_EQ(file.writes, 1);
    EXPECT_EQ(file.Size(), 1);
}

}  // namespace
