// The per-feature input ranges of the models. Both models map a feature v
// through (v - lo) / (hi - lo) before anything else, so the pair (lo, hi)
// can carry either the training range (min..max) or a standardisation:
// lo and hi at the mean -+ kStandardSpread standard deviations, which puts
// the mean at 0.5 and one standard deviation at 1 / (2 kStandardSpread). A
// few extreme training samples then no longer squeeze every other sample
// into a sliver of the range. A feature whose lo equals hi is ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "model/feature_table.h"

namespace ridgekit::scoring {

// Standard deviations on each side of the mean that the range spans.
inline constexpr int64_t kStandardSpread = 2;

enum class InputScaling { kRange, kStandard };

// Fills lo and hi (table.features entries each) from the samples whose
// `use` flag is non-zero (all samples when `use` is empty). Integer
// arithmetic throughout: the same table gives the same ranges everywhere.
// Features flagged in `ignored` (one flag per feature, or empty for none)
// get lo = hi = 0, so the models never listen to them.
void inputRanges(const model::FeatureTable& table, InputScaling scaling, const std::vector<uint8_t>& use,
                 std::vector<int32_t>& lo, std::vector<int32_t>& hi, const std::vector<uint8_t>& ignored = {});

}  // namespace ridgekit::scoring
