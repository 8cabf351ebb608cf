/*
 * Keeps the range of image sizes a model accepts: newSizeLimits allocates an empty range,
 * resetSizeLimits empties one again, and updateSizeLimits widens it with each size or, once
 * locked, checks sizes against it.
 */
#include "model/size_limits.h"

#include <new>

#include "base/error_registry.h"

namespace ridgekit::model {
namespace {

uint32_t magnitude(int32_t v) {
  // |INT32_MIN| does not fit in 32 signed bits but does in 32 unsigned ones.
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

}  // namespace

std::unique_ptr<SizeLimits> newSizeLimits() {
  // nothrow allocation, so failure raises kOutOfMemory and returns null instead of throwing.
  std::unique_ptr<SizeLimits> limits(new (std::nothrow) SizeLimits());
  if (!limits) base::raiseError(base::kOutOfMemory);
  return limits;
}

void resetSizeLimits(SizeLimits& limits) { limits = SizeLimits(); }

void updateSizeLimits(SizeLimits& limits, int32_t rows, int32_t cols) {
  const uint32_t a = magnitude(rows);
  const uint32_t b = magnitude(cols);
  // From the empty range one size sets both bounds, e.g. rows -3 gives minRows = maxRows = 3.
  if (!limits.locked) {
    if (a > limits.maxRows) limits.maxRows = a;
    if (a < limits.minRows) limits.minRows = a;
    if (b > limits.maxCols) limits.maxCols = b;
    if (b < limits.minCols) limits.minCols = b;
    return;
  }
  // Only the first failing bound is raised, rows before columns.
  if (a > limits.maxRows) {
    base::raiseError(base::kSizeLimit, "rows", "above the maximum");
  } else if (a < limits.minRows) {
    base::raiseError(base::kSizeLimit, "rows", "below the minimum");
  } else if (b > limits.maxCols) {
    base::raiseError(base::kSizeLimit, "columns", "above the maximum");
  } else if (b < limits.minCols) {
    base::raiseError(base::kSizeLimit, "columns", "below the minimum");
  }
}

}  // namespace ridgekit::model
