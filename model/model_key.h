// The 256-bit key that enciphers the protected fields of model files, and
// the 16-byte check value whose enciphered form marks a file as ours.
//
// The pair is a process-wide setting. It starts as the library's built-in
// pair, so files written with the default read back everywhere; a host may
// set its own pair, and then only files made under that pair are accepted.
// The key is never printed or logged, and error messages never show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ridgekit::model {

struct ModelKey {
  std::array<uint8_t, 32> key{};
  std::array<uint8_t, 16> check{};
};

// The library's built-in pair (the key is built at run time from eight
// 32-bit constants).
ModelKey builtInModelKey();

// The pair in use for every model file read or written from now on.
const ModelKey& currentModelKey();
void setModelKey(const ModelKey& pair);
// Returns to the built-in pair.
void resetModelKey();

// Reads a key file: 64 hexadecimal digits of key, then 32 of check value;
// white space and lines starting with '#' are ignored. Raises code 7 or 9
// with the file name, or code 25 when the content is not such a pair (the
// message never quotes the content). Returns false on failure.
bool readModelKeyFile(const std::string& path, ModelKey& out);

}  // namespace ridgekit::model
