/*
 * Checks image arguments in a fixed order (rows, columns, pixel pointer, then the side limit),
 * raising an error for the first failure and returning false; checkSidesWithinLimit also serves
 * sides read from files.
 */
#include "base/image_limits.h"

#include <algorithm>

#include "base/error_registry.h"

namespace ridgekit::base {
namespace {

int32_t clampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool checkImageArguments(const uint8_t* pixels, int32_t rows, int32_t columns) {
  if (rows < 1) {
    raiseError(kBadArgument, "rows (an image needs at least one row)");
    return false;
  }
  if (columns < 1) {
    raiseError(kBadArgument, "columns (an image needs at least one column)");
    return false;
  }
  if (pixels == nullptr) {
    raiseError(kBadArgument, "pixels (no image buffer given)");
    return false;
  }
  return checkSidesWithinLimit(rows, columns);
}

bool checkSidesWithinLimit(int64_t rows, int64_t columns) {
  if (rows <= kMaxImageSide && columns <= kMaxImageSide) return true;
  // The sides are clamped into 32-bit range for the error arguments, columns first; a row count of
  // 5000000000 is reported as 2147483647.
  raiseError(kImageTooLarge, clampToInt32(columns), clampToInt32(rows));
  return false;
}

}  // namespace ridgekit::base
