/*
 * Tests the AES-256 block routines and the in-place buffer routines. Each test keys with bytes 0
 * to 31 and checks results against a fixed vector or against a block-by-block reference built with
 * encryptBlockAt. The buffer routines encipher each whole 16-byte block on its own with the same
 * key. When the length is not a multiple of 16 they encipher the last 16 bytes once more. Lengths
 * 1 to 15 raise kCipherLength and change nothing, while zero and negative lengths do nothing.
 * Errors go through the shared registry, which every test clears before and after it runs.
 */
#include "imagefile/aes256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/error_registry.h"

namespace ridgekit::imagefile {
namespace {

using Block = std::array<uint8_t, 16>;

// FIPS-197 Appendix C.3 (AES-256).
constexpr Block kPlain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr Block kCipher = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                           0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};

std::array<uint8_t, 32> fipsKey() {
  // Key byte i is simply i.
  std::array<uint8_t, 32> key{};
  for (int i = 0; i < 32; ++i) key[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  return key;
}

std::vector<uint8_t> pattern(int32_t length, uint8_t seed) {
  std::vector<uint8_t> v(static_cast<std::size_t>(length));
  // Gives each byte a different value, so blocks and tails differ. For example, seed 9 at i = 8
  // gives 9 + 296 + 1 = 306, which wraps to 50.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 3));
  return v;
}

// Enciphers one block at `at` with a freshly keyed context: the reference
// for what the buffer operations must do block by block.
void encryptBlockAt(std::vector<uint8_t>& data, std::size_t at, const uint8_t* key) {
  Aes256Context ctx;
  aes256SetKey(&ctx, key);
  aes256EncryptBlock(&ctx, data.data() + at);
}

class Aes256Test : public ::testing::Test {
 protected:
  // The error registry outlives each test, so clearing it on both sides keeps one test's error out
  // of the next test's currentError checks.
  void SetUp() override { base::clearError(); }
  void TearDown() override { base::clearError(); }
  std::array<uint8_t, 32> key = fipsKey();
};

TEST_F(Aes256Test, BlockOperationsMatchFipsVector) {
  Aes256Context ctx;
  Block block = kPlain;
  aes256SetKey(&ctx, key.data());
  aes256EncryptBlock(&ctx, block.data());
  EXPECT_EQ(block, kCipher);
  aes256SetKey(&ctx, key.data());
  aes256DecryptBlock(&ctx, block.data());
  EXPECT_EQ(block, kPlain);
}

TEST_F(Aes256Test, BufferOfOneBlockMatchesFipsVectorBothWays) {
  Block block = kPlain;
  aes256EncryptBuffer(block.data(), key.data(), 16);
  EXPECT_EQ(block, kCipher);
  aes256DecryptBuffer(block.data(), key.data(), 16);
  EXPECT_EQ(block, kPlain);
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(Aes256Test, WholeBlocksAreEncipheredIndependently) {
  std::vector<uint8_t> data(48);
  // Three copies of one plain block. Equal cipher blocks at 0, 16 and 32 show that no block
  // depends on the one before it.
  for (std::size_t i = 0; i < 48; ++i) data[i] = kPlain[i % 16];
  aes256EncryptBuffer(data.data(), key.data(), 48);
  for (std::size_t b = 0; b < 3; ++b) {
    EXPECT_TRUE(std::equal(kCipher.begin(), kCipher.end(), data.begin() + static_cast<std::ptrdiff_t>(16 * b)))
        << "block " << b;
  }
}

TEST_F(Aes256Test, TailBlockOverlapsThePreviousBlockAndRoundTrips) {
  for (int32_t length : {16, 17, 20, 31, 32, 33, 47, 3048}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> plain = pattern(length, static_cast<uint8_t>(length));
    // Reference: whole blocks in place, then the last 16 bytes once more
    // when the length is not a multiple of 16.
    std::vector<uint8_t> expected = plain;
    const std::size_t n = static_cast<std::size_t>(length);
    for (std::size_t at = 0; at + 16 <= n; at += 16) encryptBlockAt(expected, at, key.data());
    // For length 20, block 0 is enciphered, then bytes 4 to 19, so bytes 4 to 15 are enciphered
    // twice. Getting back to plain therefore means undoing that tail step before block 0.
    if (n % 16 != 0) encryptBlockAt(expected, n - 16, key.data());

    std::vector<uint8_t> data = plain;  // exact size: any access outside is an ASan error
    aes256EncryptBuffer(data.data(), key.data(), length);
    EXPECT_EQ(data, expected);
    aes256DecryptBuffer(data.data(), key.data(), length);
    EXPECT_EQ(data, plain);
  }
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(Aes256Test, DecipheringWithAnotherLengthDoesNotRestore) {
  const std::vector<uint8_t> plain = pattern(33, 9);
  std::vector<uint8_t> data = plain;
  aes256EncryptBuffer(data.data(), key.data(), 33);
  // The 33-byte encipherment ended with a pass over bytes 17 to 32. Deciphering as 32 bytes never
  // undoes that pass, so the data stays scrambled.
  aes256DecryptBuffer(data.data(), key.data(), 32);
  EXPECT_NE(data, plain);
}

TEST_F(Aes256Test, ShortLengthsAreRefusedWithoutTouchingAnyByte) {
  for (int32_t length = 1; length <= 15; ++length) {
    SCOPED_TRACE(length);
    // Guard bytes around the buffer must survive, and the buffer itself too.
    std::vector<uint8_t> area = pattern(length + 32, 3);
    const std::vector<uint8_t> before = area;
    aes256EncryptBuffer(area.data() + 16, key.data(), length);
    EXPECT_EQ(base::currentError(), base::kCipherLength);
    EXPECT_EQ(base::takeErrorMessage(),
              "cannot encipher a buffer of " + std::to_string(length) + " bytes (lengths 1 to 15 are refused)");
    aes256DecryptBuffer(area.data() + 16, key.data(), length);
    EXPECT_EQ(base::currentError(), base::kCipherLength);
    // Cleared so the next length starts with no error set.
    base::clearError();
    EXPECT_EQ(area, before);
  }
}

TEST_F(Aes256Test, ZeroAndNegativeLengthsDoNothing) {
  uint8_t byte = 0x42;
  aes256EncryptBuffer(&byte, key.data(), 0);
  // A negative length is treated like zero: no error and the byte is kept.
  aes256DecryptBuffer(&byte, key.data(), -5);
  EXPECT_EQ(byte, 0x42);
  EXPECT_EQ(base::currentError(), 0);
}

TEST_F(Aes256Test, WipeLeavesNoKeyMaterial) {
  Aes256Context ctx;
  aes256SetKey(&ctx, key.data());
  Block block = kPlain;
  aes256EncryptBlock(&ctx, block.data());
  aes256Wipe(&ctx);
  // Reads the context as raw bytes. The static_assert ties this loop to a 96-byte context.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&ctx);
  for (std::size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  static_assert(sizeof(Aes256Context) == 96);
}

}  // namespace
}  // namespace ridgekit::imagefile
