// Size bounds of every image the library reads, writes, enhances or describes.
#pragma once

#include <cstdint>

namespace ridgekit::base {

// Largest width and height accepted: far above any fingerprint image, and it
// keeps width x height (at most 256 MiB) clear of 32-bit overflow, so a lying
// header cannot ask for an absurd allocation.
inline constexpr int32_t kMaxImageSide = 16384;

// Checks an image handed to the library (to write, enhance or describe);
// raises code 25 (rows or columns below 1, null pixels) or 26 (a side above
// kMaxImageSide) and returns false.
bool checkImageArguments(const uint8_t* pixels, int32_t rows, int32_t columns);

// Raises code 26 and returns false when a side read from a file exceeds
// kMaxImageSide. Sides below 1 are each format's own concern.
bool checkSidesWithinLimit(int64_t rows, int64_t columns);

}  // namespace ridgekit::base
