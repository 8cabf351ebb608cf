#include "model/model_key.h"

#include <cstdio>
#include <string>

#include "base/byte_order.h"
#include "base/error_registry.h"
#include "base/file_kind.h"
#include "ridgekit/model_key.h"

namespace ridgekit::model {
namespace {

// The built-in key: eight 32-bit constants, stored little-endian. They are
// the first eight SHA-256 round constants, a public nothing-up-the-sleeve
// choice; the built-in key protects against casual reading, not attackers.
constexpr uint32_t kKeyWords[8] = {0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u,
                                   0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u};
// The check value: readable text, so a deciphered block shows at a glance
// whether the key was right.
constexpr char kCheckText[17] = "ridgekit-model-1";

ModelKey& settingSlot() {
  static ModelKey current = builtInModelKey();
  return current;
}

// Overwrites a key copy through volatile stores so the old key does not linger.
void wipe(ModelKey& pair) {
  volatile uint8_t* p = pair.key.data();
  for (std::size_t i = 0; i < pair.key.size(); ++i) p[i] = 0;
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ModelKey builtInModelKey() {
  ModelKey pair;
  for (std::size_t w = 0; w < 8; ++w) base::storeLe32(pair.key.data() + 4 * w, kKeyWords[w]);
  for (std::size_t i = 0; i < 16; ++i) pair.check[i] = static_cast<uint8_t>(kCheckText[i]);
  return pair;
}

const ModelKey& currentModelKey() { return settingSlot(); }

void setModelKey(const ModelKey& pair) {
  wipe(settingSlot());
  settingSlot() = pair;
}

void resetModelKey() { setModelKey(builtInModelKey()); }

bool readModelKeyFile(const std::string& path, ModelKey& out) {
  if (!base::refuseNonRegularFile(path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    base::raiseError(base::kOpenFile, path);
    return false;
  }
  uint8_t bytes[48] = {};
  std::size_t digits = 0;
  bool valid = true;
  bool inComment = false;
  bool lineStart = true;
  // Key files are a few lines; anything much longer is not one.
  for (std::size_t read = 0; read < 65536; ++read) {
    const int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') {
      inComment = false;
      lineStart = true;
      continue;
    }
    if (lineStart && c == '#') inComment = true;
    lineStart = false;
    if (inComment || c == ' ' || c == '\t' || c == '\r') continue;
    const int v = hexValue(c);
    if (v < 0 || digits >= 96) {
      valid = false;
      break;
    }
    bytes[digits / 2] = static_cast<uint8_t>(bytes[digits / 2] | (v << ((digits % 2) == 0 ? 4 : 0)));
    ++digits;
  }
  const bool readFailed = std::ferror(f) != 0;
  (void)std::fclose(f);
  if (readFailed) {
    base::raiseError(base::kReadFile, path);
    return false;
  }
  if (!valid || digits != 96) {
    base::raiseError(base::kBadArgument,
                     "model key file " + path + " (expected 64 hex digits of key, then 32 of check value)");
    return false;
  }
  for (std::size_t i = 0; i < 32; ++i) out.key[i] = bytes[i];
  for (std::size_t i = 0; i < 16; ++i) out.check[i] = bytes[32 + i];
  volatile uint8_t* p = bytes;
  for (std::size_t i = 0; i < sizeof bytes; ++i) p[i] = 0;
  return true;
}

}  // namespace ridgekit::model

extern "C" {

RIDGEKIT_API int32_t RIDGEKIT_CALL setModelFileKey(const uint8_t* key, const uint8_t* check) {
  if (key == nullptr || check == nullptr) return -1;
  ridgekit::model::ModelKey pair;
  for (std::size_t i = 0; i < 32; ++i) pair.key[i] = key[i];
  for (std::size_t i = 0; i < 16; ++i) pair.check[i] = check[i];
  ridgekit::model::setModelKey(pair);
  return 0;
}

RIDGEKIT_API void RIDGEKIT_CALL resetModelFileKey(void) { ridgekit::model::resetModelKey(); }

}  // extern "C"
