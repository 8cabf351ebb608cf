/*
 * Exercises the little-endian ByteWriter and ByteReader and the storeLeF64/loadLeF64 pair. A
 * writer either appends to a growable vector or fills a fixed span. A reader walks a buffer with a
 * position that moves only when a read succeeds. The tests pin the byte layout, bit-exact doubles,
 * the rule that a failed read or write changes neither its output nor the position, the bounds on
 * seek and skip, size checks that cannot overflow, and patching limited to bytes already written.
 */
#include "base/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace ridgekit::base {
namespace {

TEST(ByteOrderTest, ValuesAreStoredLeastSignificantByteFirst) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.u16(0x0102);
  w.u32(0x01020304u);
  // -2 in two's complement is 0xFFFFFFFE, so its low byte 0xFE is stored first.
  w.i32(-2);
  w.u64(0x0102030405060708ull);
  w.f64(1.0);                                                     // IEEE 754: 0x3FF0000000000000
  // A double is stored as its 64-bit pattern, low byte first, so 1.0 (0x3FF0000000000000) ends
  // with F0 3F.
  const std::vector<uint8_t> expected = {0x02, 0x01,              // u16
                                         0x04, 0x03, 0x02, 0x01,  // u32
                                         0xFE, 0xFF, 0xFF, 0xFF,  // i32 -2
                                         0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,   // u64
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};  // 1.0
  EXPECT_EQ(out, expected);

  ByteReader r(out);
  uint16_t a = 0;
  uint32_t b = 0;
  int32_t c = 0;
  uint64_t d = 0;
  double e = 0.0;
  // The && chain stops at the first failed read, so any later variable would keep its zero.
  ASSERT_TRUE(r.u16(a) && r.u32(b) && r.i32(c) && r.u64(d) && r.f64(e));
  EXPECT_EQ(a, 0x0102);
  EXPECT_EQ(b, 0x01020304u);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 0x0102030405060708ull);
  EXPECT_EQ(e, 1.0);
  // The reads use up all 2 + 4 + 4 + 8 + 8 = 26 written bytes.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteOrderTest, DoublesKeepEveryBitThroughTheBytes) {
  // -0.0 compares equal to 0.0, so these values need a check of the raw bits, not ==.
  const double cases[] = {0.0,
                          -0.0,
                          0.1,
                          -1.5e-300,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity()};
  for (const double v : cases) {
    uint8_t bytes[8];
    storeLeF64(bytes, v);
    const double back = loadLeF64(bytes);
    // memcmp compares the object bytes, so a lost sign on -0.0 shows up where EXPECT_EQ on doubles
    // would pass.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
  }
}

TEST(ByteOrderTest, ReadPastTheEndReadsNothingAndKeepsThePosition) {
  const std::array<uint8_t, 6> data = {1, 0, 0, 0, 0xAA, 0xBB};
  ByteReader r(data);
  uint32_t v = 0;
  // Bytes 1, 0, 0, 0 read low byte first give 1 and leave 0xAA, 0xBB at position 4.
  ASSERT_TRUE(r.u32(v));
  EXPECT_EQ(v, 1u);
  v = 77;
  EXPECT_FALSE(r.u32(v)) << "only 2 of 4 bytes remain";
  EXPECT_EQ(v, 77u) << "a failed read leaves its output alone";
  EXPECT_EQ(r.position(), 4u);
  double d = 5.0;
  EXPECT_FALSE(r.f64(d));
  EXPECT_EQ(d, 5.0);
  std::vector<int32_t> values = {9};
  // Reading one i32 needs 4 bytes but only 2 remain, so the vector is neither resized nor
  // overwritten.
  EXPECT_FALSE(r.i32s(values, 1));
  EXPECT_EQ(values, std::vector<int32_t>{9});
  uint16_t last = 0;
  ASSERT_TRUE(r.u16(last)) << "the bytes that remain can still be read";
  // 0xAA then 0xBB, read low byte first, give 0xBBAA.
  EXPECT_EQ(last, 0xBBAA);
  uint8_t past = 3;
  EXPECT_FALSE(r.u8(past));
  EXPECT_EQ(past, 3);
}

TEST(ByteOrderTest, SeekAllowsTheEndButNotBeyond) {
  const std::array<uint8_t, 4> data = {};
  ByteReader r(data);
  // Seeking to the size itself is allowed: it is the position one past the last byte.
  EXPECT_TRUE(r.seek(4));
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_FALSE(r.seek(5));
  EXPECT_EQ(r.position(), 4u);
  EXPECT_TRUE(r.seek(1));
  // From position 1 only 3 bytes remain, so skip(4) fails and skip(3) lands exactly on the end.
  EXPECT_FALSE(r.skip(4));
  EXPECT_TRUE(r.skip(3));
  // A null buffer is treated as empty whatever size is claimed, and a zero-length read from it
  // still succeeds.
  ByteReader empty(nullptr, 100);
  EXPECT_EQ(empty.size(), 0u) << "no buffer holds no bytes, whatever size is claimed";
  EXPECT_TRUE(empty.bytes(nullptr, 0));
}

TEST(ByteOrderTest, CanReadNeverOverflowsOnHugeCounts) {
  const std::array<uint8_t, 16> data = {};
  ByteReader r(data);
  struct Case {
    uint64_t count;
    uint64_t size;
    bool fits;
  };
  // A zero count or a zero size asks for no bytes. 2^62 x 8 = 2^65 would wrap to 0 and falsely fit
  // in 16 bytes, so the expected false shows that the check does not rely on a wrapping product.
  const Case cases[] = {{4, 4, true},
                        {5, 4, false},
                        {0, 1000, true},
                        {1000, 0, true},
                        {uint64_t{1} << 62, 8, false},  // count x size wraps to 0 in 64 bits
                        {std::numeric_limits<uint64_t>::max(), 2, false}};
  for (const Case& c : cases) EXPECT_EQ(r.canRead(c.count, c.size), c.fits) << c.count << " x " << c.size;
}

TEST(ByteOrderTest, FixedWriterNeverWritesPastItsBuffer) {
  std::array<uint8_t, 8> buffer{};
  buffer.fill(0xEE);
  // Only 6 of the 8 bytes are handed to the writer, so the last two bytes keep 0xEE unless
  // something writes past the span.
  ByteWriter w(std::span<uint8_t>(buffer.data(), 6));
  EXPECT_TRUE(w.u32(0x11223344u));
  EXPECT_FALSE(w.u32(0x55667788u)) << "4 bytes do not fit in the 2 left";
  // ok() stays false after the refused write, even though later writes that fit still succeed.
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.position(), 4u);
  EXPECT_TRUE(w.u16(0x9900)) << "what fits is still written";
  // Bytes 4 and 5 are 0x00 and 0x99 because 0x9900 is stored low byte first.
  EXPECT_EQ(buffer, (std::array<uint8_t, 8>{0x44, 0x33, 0x22, 0x11, 0x00, 0x99, 0xEE, 0xEE}));
}

TEST(ByteOrderTest, PatchesStayWithinWhatWasWritten) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  // The 8 zero bytes written here set the limit for every patch that follows.
  w.zeros(8);
  EXPECT_TRUE(w.putI32At(4, -1));
  // Offset 5 plus 4 bytes reaches byte 9, which is past the 8 written.
  EXPECT_FALSE(w.putU32At(5, 0)) << "bytes 8 and beyond were never written";
  // An offset at SIZE_MAX must be refused rather than wrap around when the 4 bytes are added.
  EXPECT_FALSE(w.putU32At(std::numeric_limits<std::size_t>::max(), 0));
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

  std::array<uint8_t, 4> fixed{};
  ByteWriter f(fixed);
  // The array holds 4 bytes, but none has been written yet, so even a patch at offset 0 is
  // refused.
  EXPECT_FALSE(f.putU32At(0, 1)) << "a fixed buffer's unwritten bytes are not patched either";
  EXPECT_TRUE(f.u16(0));
  // After u16 has written two bytes, a two-byte patch at offset 0 fits.
  EXPECT_TRUE(f.putBytesAt(0, "\x07\x08", 2));
  EXPECT_EQ(fixed[1], 0x08);
}

}  // namespace
}  // namespace ridgekit::base
