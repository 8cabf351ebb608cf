/*
 * Names the feature vector's families as start-and-length ranges built from the offsets in
 * features.h. It also turns a list of family names into a per-entry left-out mask:
 * featureMaskFromFamilies looks each name up in featureFamilies and flags every entry of that
 * range.
 */
#include "scoring/feature_families.h"

#include "base/text_routines.h"
#include "model/feature_table.h"
#include "scoring/features.h"

namespace ridgekit::scoring {

const std::vector<FeatureFamily>& featureFamilies() {
  // Each count is the next family's start minus this one's, and the last runs to kFeatureCount, so
  // the ranges tile the vector without gaps.
  static const std::vector<FeatureFamily> families = {
      {"grey-histogram", kGreyHistogramAt, kDarkProfileAt - kGreyHistogramAt},
      {"dark-profile", kDarkProfileAt, kBrightProfileAt - kDarkProfileAt},
      {"bright-profile", kBrightProfileAt, kSpotAt - kBrightProfileAt},
      {"spots", kSpotAt, kLbp1At - kSpotAt},
      {"patterns-1", kLbp1At, kLbp2At - kLbp1At},
      {"patterns-2", kLbp2At, kPhaseAt - kLbp2At},
      {"filter-signs", kPhaseAt, model::kFeatureCount - kPhaseAt},
  };
  return families;
}

bool featureMaskFromFamilies(const std::string& list, std::vector<uint8_t>& ignored, std::string& error) {
  ignored.assign(model::kFeatureCount, 0);
  if (list == "none") {
    // An empty mask, not a full vector of zeros, stands for leaving nothing out.
    ignored.clear();
    return true;
  }
  int32_t left = 0;
  for (const std::string& name : base::splitList(list)) {
    const FeatureFamily* found = nullptr;
    for (const FeatureFamily& f : featureFamilies()) {
      if (name == f.name) found = &f;
    }
    if (found == nullptr) {
      std::string known;
      for (const FeatureFamily& f : featureFamilies()) known += std::string(known.empty() ? "" : ", ") + f.name;
      error = "unknown feature family '" + name + "' (known: " + known + ")";
      return false;
    }
    // A family's first flag can only be set by an earlier mention of the same family, because the
    // ranges do not overlap.
    if (ignored[static_cast<std::size_t>(found->first)] != 0) {
      error = "feature family '" + name + "' named twice";
      return false;
    }
    for (int32_t j = found->first; j < found->first + found->count; ++j) ignored[static_cast<std::size_t>(j)] = 1;
    left += found->count;
  }
  if (left == model::kFeatureCount) {
    error = "every feature family left out: nothing would remain to score";
    return false;
  }
  return true;
}

}  // namespace ridgekit::scoring
