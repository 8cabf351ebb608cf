/*
 * Checks MapTransportCode against a fixed table of input and output codes, each expected value
 * printed with its input on failure.
 */
#include "reader/status_codes.h"

#include <gtest/gtest.h>

namespace ridgekit::reader {
namespace {

TEST(MapTransportCode, FollowsTheOneRule) {
  const std::pair<int32_t, int32_t> table[] = {{0, 0},  {1, 51}, {2, 55}, {3, 3}, {4, 58},  {6, 6},  {8, 59},
                                               {9, 61}, {10, 2}, {5, 5},  {7, 7}, {11, 11}, {-1, -1}};
  for (const auto& [in, out] : table) EXPECT_EQ(MapTransportCode(in), out) << in;
}

}  // namespace
}  // namespace ridgekit::reader
