/*
 * Runs the enhancement stages in a fixed order on one work image. The stages are block
 * segmentation, the first-stage filter, the orientation and quality maps, a quality cut that keeps
 * the largest region, and the oriented filter. Class marking follows, then thinning and junction
 * cutting for the dark skeleton and then the bright one. The block maps live in two vectors, omap
 * and qmap, which later stages reuse. After each stage that can fail, the pending error is checked
 * and the function returns early, so no later stage runs.
 */
#include "scoring/enhance.h"

#include <cstddef>
#include <new>

#include "base/error_registry.h"
#include "base/image_limits.h"
#include "scoring/block_grid.h"
#include "scoring/block_segmentation.h"
#include "scoring/first_stage_filter.h"
#include "scoring/orientation_map.h"
#include "scoring/oriented_filter.h"
#include "scoring/region_labels.h"
#include "scoring/skeleton.h"

namespace ridgekit::scoring {
namespace {

// Blocks whose smoothed quality reaches this keep their orientation.
constexpr uint8_t kMinQuality = 200;

// Copies an intermediate result into the trace; false (code 3) without memory.
bool keep(std::vector<uint8_t>& into, const uint8_t* from, std::size_t count) {
  try {
    into.assign(from, from + count);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
  return true;
}

}  // namespace

void enhanceImage(const uint8_t* pixels, uint8_t* work, int32_t rows, int32_t cols, EnhanceTrace* trace) {
  // Code 25 for a missing image or a side below 1; code 26 for sides beyond
  // the image files' limit, which would overflow the 32-bit pixel indices of
  // the thinning's work lists.
  if (!base::checkImageArguments(pixels, rows, cols)) return;
  if (work == nullptr) {
    base::raiseError(base::kBadArgument, "work (no work image given)");
    return;
  }
  const BlockGrid g = BlockGrid::forImage(rows, cols);
  const auto cells = static_cast<std::size_t>(g.cells());
  const std::size_t pixelCount = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  // omap holds the foreground mask first, then the orientation angles, and finally those angles
  // with low-quality blocks set to 0.
  std::vector<uint8_t> omap;
  std::vector<uint8_t> qmap;
  try {
    omap.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  segmentBlocks(omap.data(), g.blockRows, g.blockCols, pixels, rows, cols);
  if (base::currentError() != 0) return;
  // Trace copies are taken only when a trace is given. A failed copy stops the pipeline, just as a
  // failed stage does.
  if (trace != nullptr) {
    trace->blockRows = g.blockRows;
    trace->blockCols = g.blockCols;
    if (!keep(trace->foreground, omap.data(), cells)) return;
  }
  firstStageFilter(work, pixels, omap.data(), rows, cols, g.blockCols);
  if (base::currentError() != 0) return;
  if (trace != nullptr && !keep(trace->firstStage, work, pixelCount)) return;
  try {
    qmap.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  // qmap starts as a 0/1 copy of the foreground mask before the quality build, and the trace's
  // quality copy is taken from the same vector afterwards.
  for (std::size_t i = 0; i < cells; ++i) qmap[i] = omap[i] != 0 ? 1 : 0;
  buildOrientationAndQuality(pixels, work, rows, cols, omap.data(), qmap.data(), g.blockRows, g.blockCols);
  if (base::currentError() != 0) return;
  if (trace != nullptr &&
      (!keep(trace->orientation, omap.data(), cells) || !keep(trace->quality, qmap.data(), cells))) {
    return;
  }
  // A quality of 200 or more becomes 1. Blocks outside the largest such region then have their
  // orientation set to 0.
  for (uint8_t& q : qmap) q = q >= kMinQuality ? 1 : 0;
  keepLargestRegion(qmap.data(), g.blockRows, g.blockCols);
  if (base::currentError() != 0) return;
  for (std::size_t i = 0; i < cells; ++i) {
    if (qmap[i] == 0) omap[i] = 0;
  }
  centroidCrop(omap.data(), g.blockRows, g.blockCols);
  if (trace != nullptr && !keep(trace->orientationKept, omap.data(), cells)) return;
  orientedFilter(work, omap.data(), rows, cols, g.blockCols);
  if (base::currentError() != 0) return;
  if (trace != nullptr && !keep(trace->oriented, work, pixelCount)) return;
  markClasses(work, rows, cols, omap.data(), g.blockCols);
  // The dark class is handled before the bright one, and each is thinned before its junctions are
  // cut.
  thinClass(work, rows, cols, kDarkSkeleton);
  cutJunctions(work, rows, cols, kDarkSkeleton);
  thinClass(work, rows, cols, kBrightSkeleton);
  cutJunctions(work, rows, cols, kBrightSkeleton);
}

}  // namespace ridgekit::scoring
