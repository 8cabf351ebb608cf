/*
 * Checks SizeLimits: an unlocked range widens to cover the absolute row and column sizes it is
 * given, while a locked range never changes and reports kSizeLimit with a message naming the first
 * bound a size passes.
 */
#include "model/size_limits.h"

#include <gtest/gtest.h>

#include "base/error_registry.h"

namespace ridgekit::model {
namespace {

TEST(SizeLimitsTest, UnlockedRangeWidensWithMagnitudes) {
  auto limits = newSizeLimits();
  // -300 counts as 300, and the first update sets both the minimum and the maximum of each
  // dimension.
  updateSizeLimits(*limits, -300, 400);
  EXPECT_EQ(limits->minRows, 300u);
  EXPECT_EQ(limits->maxRows, 300u);
  EXPECT_EQ(limits->minCols, 400u);
  EXPECT_EQ(limits->maxCols, 400u);
  updateSizeLimits(*limits, 500, -100);
  EXPECT_EQ(limits->maxRows, 500u);
  EXPECT_EQ(limits->minCols, 100u);
  // Reset gives the empty range, minimum 0xFFFFFFFF and maximum 0, so the next update sets both
  // bounds.
  resetSizeLimits(*limits);
  EXPECT_EQ(limits->minRows, 0xFFFFFFFFu);
  EXPECT_EQ(limits->maxCols, 0u);
  EXPECT_EQ(base::currentError(), 0);
}

TEST(SizeLimitsTest, LockedRangeReportsTheFirstBoundPassed) {
  struct Case {
    int32_t rows, cols;
    const char* message;  // nullptr: accepted
  };
  // Rows are checked before columns: {99, 9999} breaks both, but only the rows message is
  // reported.
  const Case cases[] = {
      {400, 300, nullptr},
      {401, 300, "image rows is outside the model's size limits (above the maximum)"},
      {99, 9999, "image rows is outside the model's size limits (below the minimum)"},
      {400, 301, "image columns is outside the model's size limits (above the maximum)"},
      {400, 99, "image columns is outside the model's size limits (below the minimum)"},
  };
  for (const Case& c : cases) {
    base::clearError();
    SizeLimits limits{100, 400, 100, 300, true};
    updateSizeLimits(limits, c.rows, c.cols);
    if (c.message == nullptr) {
      EXPECT_EQ(base::currentError(), 0);
    } else {
      EXPECT_EQ(base::currentError(), base::kSizeLimit);
      EXPECT_EQ(base::takeErrorMessage(), c.message);
    }
    EXPECT_EQ(limits.maxRows, 400u) << "a locked range never changes";
  }
}

}  // namespace
}  // namespace ridgekit::model
