#include "imagefile/aes256.h"

#include <array>
#include <cstring>

#include "base/error_registry.h"

namespace ridgekit::imagefile {
namespace {

constexpr uint8_t xtime(uint8_t b) { return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) != 0 ? 0x1b : 0x00)); }

constexpr uint8_t rotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }

// The S-box is computed at compile time from its definition (multiplicative
// inverse in GF(2^8), found through powers of the generator 3, then the
// affine map) rather than typed in, so it cannot hold a typo; the result is
// the constant FIPS-197 table.
constexpr std::array<uint8_t, 256> makeSbox() {
  std::array<uint8_t, 256> power{};  // power[i] = 3^i
  std::array<uint8_t, 256> log{};    // log[3^i] = i
  uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[static_cast<std::size_t>(i)] = p;
    log[p] = static_cast<uint8_t>(i);
    p = static_cast<uint8_t>(p ^ xtime(p));  // times 3
  }
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t inverse =
        x == 0 ? 0 : power[static_cast<std::size_t>((255 - log[static_cast<std::size_t>(x)]) % 255)];
    s[static_cast<std::size_t>(x)] = static_cast<uint8_t>(inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^
                                                          rotateLeft(inverse, 3) ^ rotateLeft(inverse, 4) ^ 0x63);
  }
  return s;
}

constexpr std::array<uint8_t, 256> makeInverseSbox(const std::array<uint8_t, 256>& s) {
  std::array<uint8_t, 256> inv{};
  for (int x = 0; x < 256; ++x) inv[s[static_cast<std::size_t>(x)]] = static_cast<uint8_t>(x);
  return inv;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();
constexpr std::array<uint8_t, 256> kInverseSbox = makeInverseSbox(kSbox);
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed && kInverseSbox[0x63] == 0x00);

uint8_t S(uint8_t b) { return kSbox[b]; }

// FIPS-197 AES-256 key expansion, eight words at a time: round keys 2r and
// 2r+1 in k become 2r+2 and 2r+3.
void expandForward(uint8_t* k, uint8_t* rc) {
  k[0] ^= static_cast<uint8_t>(S(k[29]) ^ *rc);
  k[1] ^= S(k[30]);
  k[2] ^= S(k[31]);
  k[3] ^= S(k[28]);
  for (int i = 4; i < 16; ++i) k[i] ^= k[i - 4];
  for (int i = 16; i < 20; ++i) k[i] ^= S(k[i - 4]);
  for (int i = 20; i < 32; ++i) k[i] ^= k[i - 4];
  *rc = xtime(*rc);
}

// Undoes one expandForward step.
void expandBackward(uint8_t* k, uint8_t* rc) {
  *rc = static_cast<uint8_t>((*rc >> 1) ^ ((*rc & 1) != 0 ? 0x8d : 0x00));
  for (int i = 31; i >= 20; --i) k[i] ^= k[i - 4];
  for (int i = 16; i < 20; ++i) k[i] ^= S(k[i - 4]);
  for (int i = 15; i >= 4; --i) k[i] ^= k[i - 4];
  k[0] ^= static_cast<uint8_t>(S(k[29]) ^ *rc);
  k[1] ^= S(k[30]);
  k[2] ^= S(k[31]);
  k[3] ^= S(k[28]);
}

void addRoundKey(uint8_t* block, const uint8_t* roundKey) {
  for (int i = 0; i < 16; ++i) block[i] ^= roundKey[i];
}

void subBytes(uint8_t* block) {
  for (int i = 0; i < 16; ++i) block[i] = kSbox[block[i]];
}

void invSubBytes(uint8_t* block) {
  for (int i = 0; i < 16; ++i) block[i] = kInverseSbox[block[i]];
}

// Byte i of the block is row i % 4, column i / 4; row r rotates left by r.
void shiftRows(uint8_t* b) {
  uint8_t t = b[1];
  b[1] = b[5], b[5] = b[9], b[9] = b[13], b[13] = t;
  t = b[2], b[2] = b[10], b[10] = t;
  t = b[6], b[6] = b[14], b[14] = t;
  t = b[15], b[15] = b[11], b[11] = b[7], b[7] = b[3], b[3] = t;
}

void invShiftRows(uint8_t* b) {
  uint8_t t = b[13];
  b[13] = b[9], b[9] = b[5], b[5] = b[1], b[1] = t;
  t = b[2], b[2] = b[10], b[10] = t;
  t = b[6], b[6] = b[14], b[14] = t;
  t = b[3], b[3] = b[7], b[7] = b[11], b[11] = b[15], b[15] = t;
}

void mixColumns(uint8_t* b) {
  for (int c = 0; c < 16; c += 4) {
    const uint8_t a0 = b[c], a1 = b[c + 1], a2 = b[c + 2], a3 = b[c + 3];
    const uint8_t all = static_cast<uint8_t>(a0 ^ a1 ^ a2 ^ a3);
    b[c] ^= static_cast<uint8_t>(all ^ xtime(static_cast<uint8_t>(a0 ^ a1)));
    b[c + 1] ^= static_cast<uint8_t>(all ^ xtime(static_cast<uint8_t>(a1 ^ a2)));
    b[c + 2] ^= static_cast<uint8_t>(all ^ xtime(static_cast<uint8_t>(a2 ^ a3)));
    b[c + 3] ^= static_cast<uint8_t>(all ^ xtime(static_cast<uint8_t>(a3 ^ a0)));
  }
}

// InvMixColumns as a premultiplication by {04}x^2 + {05} followed by
// MixColumns, which keeps to xtime instead of general field products.
void invMixColumns(uint8_t* b) {
  for (int c = 0; c < 16; c += 4) {
    const uint8_t u = xtime(xtime(static_cast<uint8_t>(b[c] ^ b[c + 2])));
    const uint8_t v = xtime(xtime(static_cast<uint8_t>(b[c + 1] ^ b[c + 3])));
    b[c] ^= u;
    b[c + 1] ^= v;
    b[c + 2] ^= u;
    b[c + 3] ^= v;
  }
  mixColumns(b);
}

// Lengths 1..15 would place the overlapping last block before the buffer.
bool refuseShortLength(int32_t length) {
  if (length > 0 && length < kAesBlockSize) {
    base::raiseError(base::kCipherLength, length);
    return true;
  }
  return false;
}

}  // namespace

void aes256SetKey(Aes256Context* ctx, const uint8_t key[32]) {
  std::memcpy(ctx->encryptKey, key, 32);
  std::memcpy(ctx->decryptKey, key, 32);
  uint8_t rc = 1;
  for (int step = 0; step < 7; ++step) expandForward(ctx->decryptKey, &rc);
}

void aes256EncryptBlock(Aes256Context* ctx, uint8_t block[16]) {
  uint8_t* k = ctx->workingKey;
  uint8_t rc = 1;
  std::memcpy(k, ctx->encryptKey, 32);
  addRoundKey(block, k);
  for (int round = 1; round <= 13; ++round) {
    subBytes(block);
    shiftRows(block);
    mixColumns(block);
    if ((round & 1) != 0) {
      addRoundKey(block, k + 16);
    } else {
      expandForward(k, &rc);
      addRoundKey(block, k);
    }
  }
  subBytes(block);
  shiftRows(block);
  expandForward(k, &rc);
  addRoundKey(block, k);
}

void aes256DecryptBlock(Aes256Context* ctx, uint8_t block[16]) {
  uint8_t* k = ctx->workingKey;
  uint8_t rc = 0x80;
  std::memcpy(k, ctx->decryptKey, 32);
  addRoundKey(block, k);
  invShiftRows(block);
  invSubBytes(block);
  for (int i = 13; i >= 1; --i) {
    if ((i & 1) != 0) {
      expandBackward(k, &rc);
      addRoundKey(block, k + 16);
    } else {
      addRoundKey(block, k);
    }
    invMixColumns(block);
    invShiftRows(block);
    invSubBytes(block);
  }
  addRoundKey(block, k);
}

void aes256Wipe(Aes256Context* ctx) {
  // volatile writes so the wipe of a dying context is not optimised away
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(ctx);
  for (std::size_t i = 0; i < sizeof(Aes256Context); ++i) p[i] = 0;
}

void aes256EncryptBuffer(uint8_t* data, const uint8_t key[32], int32_t length) {
  Aes256Context ctx;
  if (!refuseShortLength(length)) {
    // 64-bit offsets: stepping past a length near 2^31 must not overflow.
    for (int64_t offset = 0; offset < length; offset += kAesBlockSize) {
      aes256SetKey(&ctx, key);
      const int64_t at = offset < length - kAesBlockSize ? offset : length - kAesBlockSize;
      aes256EncryptBlock(&ctx, data + at);
    }
  }
  aes256Wipe(&ctx);
}

void aes256DecryptBuffer(uint8_t* data, const uint8_t key[32], int32_t length) {
  Aes256Context ctx;
  if (!refuseShortLength(length) && length > 0) {
    // The overlapping tail block was enciphered last, so it is undone first.
    if (length % kAesBlockSize != 0) {
      aes256SetKey(&ctx, key);
      aes256DecryptBlock(&ctx, data + (length - kAesBlockSize));
    }
    for (int64_t offset = 0; offset <= length - kAesBlockSize; offset += kAesBlockSize) {
      aes256SetKey(&ctx, key);
      aes256DecryptBlock(&ctx, data + offset);
    }
  }
  aes256Wipe(&ctx);
}

}  // namespace ridgekit::imagefile
