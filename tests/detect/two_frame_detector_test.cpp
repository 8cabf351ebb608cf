#include "detect/two_frame_detector.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_presence_frames.h"
#include "sim/sim_reader_protocol.h"
#include "tests/support/sim_fixture.h"
#include "transport/direct_transport.h"

namespace ridgekit::detect {
namespace {

constexpr int32_t W = TwoFrameDetector::kWindowWidth;
constexpr int32_t H = TwoFrameDetector::kWindowHeight;

std::vector<uint8_t> flat(uint8_t v) { return std::vector<uint8_t>(static_cast<std::size_t>(W * H), v); }

TEST(CompareFrames, IdenticalFramesShowNoFinger) {
  auto a = flat(120);
  auto b = flat(120);
  EXPECT_FALSE(TwoFrameDetector::CompareFrames(W, H, a.data(), b.data()));
}

TEST(CompareFrames, ABrightOnFrameShowsAFinger) {
  auto a = flat(150);
  auto b = flat(20);
  EXPECT_TRUE(TwoFrameDetector::CompareFrames(W, H, a.data(), b.data()));
}

TEST(CompareFrames, TheCountIsTakenOverRowsOneToSeventySevenAndNinetyNineColumns) {
  // A uniformly brighter on-frame counts 77 x 99 = 7623 places.
  for (const auto& [factor, expected] : std::vector<std::pair<int32_t, bool>>{{381, true}, {382, false}}) {
    auto a = flat(150);
    auto b = flat(20);
    EXPECT_EQ(TwoFrameDetector::CompareFrames(W, H, a.data(), b.data(), factor), expected) << factor;
  }
}

TEST(CompareFrames, SixHundredDarkerPlacesMeanNoFinger) {
  // The on-frame is darker in the three top and three bottom rows (600 sampled places,
  // even after smoothing) and clearly brighter in between.
  for (const auto& [negatives, expected] : std::vector<std::pair<int, bool>>{{600, false}, {599, true}}) {
    auto a = flat(200);
    auto b = flat(20);
    for (int r : {0, 1, 2, H - 3, H - 2, H - 1}) {
      for (int c = 0; c < W; ++c) {
        a[static_cast<std::size_t>(r * W + c)] = 0;
        b[static_cast<std::size_t>(r * W + c)] = 200;
      }
    }
    if (negatives == 599) a[60] = 200;  // top row, first sampled column: equal, not darker
    EXPECT_EQ(TwoFrameDetector::CompareFrames(W, H, a.data(), b.data()), expected) << negatives;
  }
}

class TwoFrameOnReader : public testsupport::SimFixture {};

TEST_F(TwoFrameOnReader, ChecksTheCentreWindowOfTheArea) {
  auto reader = bay.attach(0);
  reader->setFrameSource(sim::presenceCheckFrames());
  transport::DirectTransport t;
  const uint32_t blockSize = 76800;
  t.SetBlockSize(&blockSize);
  ASSERT_EQ(t.OpenReader(0, false), 0);
  TwoFrameDetector detector(&t, 100, 200, 1400, 1000, 600);
  EXPECT_EQ(detector.windowColumn(), 100 + (1400 - 320) / 2);
  EXPECT_EQ(detector.windowRow(), 200 + (1000 - 80) / 2);
  uint8_t present = 7;
  ASSERT_EQ(detector.CheckPresence(&present), 0);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(reader->exposure(), 600u);
  EXPECT_EQ(reader->gain(), 208);
  reader->placeFinger();
  ASSERT_EQ(detector.CheckPresence(&present), 0);
  EXPECT_EQ(present, 1);
  // The window registers: column counted from the far end, 320 + 3 wide, 82 + 3 high.
  const uint8_t page = 0;
  const int32_t column = 1600 - detector.windowColumn() - 320;
  EXPECT_EQ(reader->registerValue(page, 0x41), column >> 8);
  EXPECT_EQ(reader->registerValue(page, 0x42), column & 0xFF);
  EXPECT_EQ(reader->registerValue(page, 0x48), 85);

  // A failing exposure write: -1, and no frame is read.
  reader->clearTraffic();
  // Requests 1..16 write and read back the window, 17..20 the page and the high exposure byte;
  // the 21st, the low exposure byte, is the write whose result counts.
  reader->failRequest(sim::req::kSensorRegister, 21);
  EXPECT_EQ(detector.CheckPresence(&present), -1);
  for (const auto& r : reader->controlTraffic()) EXPECT_NE(r.request, sim::req::kStartRead);

  // A stop requested before the frames: -1 without reading.
  std::atomic<bool> keepRunning{false};
  reader->clearTraffic();
  EXPECT_EQ(detector.CheckPresence(&present, &keepRunning), -1);
  for (const auto& r : reader->controlTraffic()) EXPECT_NE(r.request, sim::req::kStartRead);

  TwoFrameDetector none(nullptr, 0, 0, 1400, 1000, 0);
  EXPECT_EQ(none.CheckPresence(&present), -1);
  t.CloseReader();
}

}  // namespace
}  // namespace ridgekit::detect
