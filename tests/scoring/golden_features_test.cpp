// Features of a fixed set of images, checked against the values kept in
// tests/scoring/data/golden_features.csv: trained models depend on exact
// features, so any change of output must be a deliberate one. After such a
// change, the failure message shows the new row to put in the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "model/feature_table.h"
#include "scoring/enhance.h"
#include "scoring/features.h"

namespace ridgekit::scoring {
namespace {

// Integer-only images, so that they are the same bytes on every machine:
// ridges of period `period` along a direction given by (a, b), a bright
// rim outside an ellipse, and a little deterministic noise.
imagefile::GreyImage goldenImage(int32_t rows, int32_t cols, int32_t a, int32_t b, int32_t period, uint32_t seed) {
  imagefile::GreyImage img(rows, cols);
  uint32_t state = seed;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      state = state * 1664525u + 1013904223u;
      const int32_t noise = static_cast<int32_t>(state >> 28) - 8;
      const int64_t dy = 2 * y - rows;
      const int64_t dx = 2 * x - cols;
      const bool inside =
          dy * dy * cols * cols + dx * dx * rows * rows < static_cast<int64_t>(rows) * rows * cols * cols * 81 / 100;
      const int32_t phase = ((a * x + b * y) % (period * 16) + period * 16) % (period * 16);
      const int32_t ridge = phase < period * 8 ? 40 : 170;
      img.at(y, x) = static_cast<uint8_t>(inside ? ridge + noise + 8 : 250);
    }
  }
  return img;
}

struct GoldenCase {
  const char* name;
  int32_t rows, cols, a, b, period;
  uint32_t seed;
};

constexpr GoldenCase kCases[] = {
    {"straight-300x400", 400, 300, 16, 0, 9, 1},
    {"diagonal-300x400", 400, 300, 11, 11, 10, 2},
    {"steep-150x200", 200, 150, 6, 15, 8, 3},
};

std::map<std::string, std::vector<int32_t>> readGolden() {
  std::map<std::string, std::vector<int32_t>> rows;
  std::ifstream in(std::string(RIDGEKIT_SOURCE_DIR) + "/tests/scoring/data/golden_features.csv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::getline(fields, name, ',');
    std::vector<int32_t> values;
    for (std::string field; std::getline(fields, field, ',');) values.push_back(static_cast<int32_t>(std::stol(field)));
    rows[name] = values;
  }
  return rows;
}

TEST(GoldenFeatures, FixedImagesKeepTheirFeatures) {
  base::clearError();
  const auto golden = readGolden();
  for (const GoldenCase& c : kCases) {
    const imagefile::GreyImage img = goldenImage(c.rows, c.cols, c.a, c.b, c.period, c.seed);
    imagefile::GreyImage work(c.rows, c.cols);
    model::FeatureVector v{};
    enhanceImage(img.pixels.data(), work.pixels.data(), c.rows, c.cols);
    computeFeatures(img.pixels.data(), work.pixels.data(), v.data(), c.rows, c.cols);
    ASSERT_EQ(base::currentError(), 0);
    std::string row = c.name;
    for (const int32_t value : v) row += "," + std::to_string(value);
    const auto it = golden.find(c.name);
    if (it == golden.end()) {
      ADD_FAILURE() << "no golden row for " << c.name << "; its row is:\n" << row;
      continue;
    }
    EXPECT_EQ(it->second, std::vector<int32_t>(v.begin(), v.end())) << "features changed; the new row is:\n" << row;
  }
}

}  // namespace
}  // namespace ridgekit::scoring
