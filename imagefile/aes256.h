// AES-256 (FIPS-197) in place over byte buffers, block by block with one key
// and no chaining, used to protect the check block and the training values of
// model files.
//
// The round keys are derived on the fly from a 32-byte working key, so a
// context is 96 bytes and the only tables are the two constant S-boxes.
#pragma once

#include <cstdint>

namespace ridgekit::imagefile {

inline constexpr int32_t kAesBlockSize = 16;
inline constexpr int32_t kAesKeySize = 32;

struct Aes256Context {
  uint8_t workingKey[32];  // round keys in use during one block operation
  uint8_t encryptKey[32];  // the cipher key: round keys 0 and 1
  uint8_t decryptKey[32];  // round key 14 and the four words after it
};

// Block operations. A context serves exactly one block after aes256SetKey,
// because each block operation consumes the working key.
void aes256SetKey(Aes256Context* ctx, const uint8_t key[32]);
void aes256EncryptBlock(Aes256Context* ctx, uint8_t block[16]);
void aes256DecryptBlock(Aes256Context* ctx, uint8_t block[16]);
void aes256Wipe(Aes256Context* ctx);

// Buffer operations: encipher / decipher the first `length` bytes of `data`
// in place. A length that is not a multiple of 16 is covered by letting the
// last block overlap the one before it. Lengths 1 to 15 cannot be covered
// without touching bytes outside the buffer: they are refused with
// kCipherLength in the error registry and the data is left unchanged.
// A length of 0 or less does nothing.
void aes256EncryptBuffer(uint8_t* data, const uint8_t key[32], int32_t length);
void aes256DecryptBuffer(uint8_t* data, const uint8_t key[32], int32_t length);

}  // namespace ridgekit::imagefile
