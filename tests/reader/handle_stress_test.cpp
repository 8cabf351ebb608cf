// Creates, opens, closes and destroys handles in a random order while the
// simulated readers fail calls at random and come and go. Under the sanitizers
// of the dev build this shows that nothing leaks or crashes on any failure path.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "reader/handle_registry.h"
#include "reader/reader_handle.h"
#include "sim/sim_reader_protocol.h"
#include "tests/support/sim_fixture.h"
#include "transport/device_transport.h"

namespace ridgekit::reader {
namespace {

class HandleStress : public testsupport::SimFixture {};

TEST_F(HandleStress, RandomLifecyclesWithRandomFaultsLeaveNothingBehind) {
  const std::size_t baseline = HandleRegistry::instance().count();
  // An open sets the sensor up with a few hundred calls: one fault in a thousand calls
  // fails about a third of the opens and lets the rest through.
  constexpr uint32_t kFaultsPerMille = 1;
  for (uint16_t i = 0; i < 3; ++i) bay.attach(i)->setRandomFaults(1000u + i, kFaultsPerMille);
  uint32_t state = 12345;
  const auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 16) % n;
  };
  const std::set<int32_t> allowed = {ReaderStatusOk, ReaderStatusFailed, ReaderStatusNotFound, ReaderStatusBusy,
                                     ReaderStatusRequestFailed};
  std::array<ReaderHandle*, 4> slots{};
  std::array<int, 100> seen{};
  for (int step = 0; step < 1500; ++step) {
    ReaderHandle*& h = slots[next(static_cast<uint32_t>(slots.size()))];
    switch (next(9)) {
      case 0:
        if (h == nullptr) {
          ASSERT_EQ(CreateReaderHandle(static_cast<uint32_t>(step), &h), 0);
        }
        break;
      case 1:
        DestroyReaderHandle(h);
        h = nullptr;
        break;
      case 2:
      case 3:
        if (h != nullptr) {
          const int32_t index = next(5) == 0 ? int32_t{AnyReaderIndex} : static_cast<int32_t>(next(4));
          const int32_t status = h->ops->Open(h, index, 0);
          EXPECT_TRUE(allowed.count(status) == 1) << "step " << step << " status " << status;
          ++seen[static_cast<std::size_t>(status) % seen.size()];
        }
        break;
      case 4:
        if (h != nullptr) {
          EXPECT_EQ(h->ops->Close(h), 0);
        }
        break;
      case 5:
        if (h != nullptr) {
          int32_t count = -1;
          const DeviceInfo* list = nullptr;
          EXPECT_EQ(h->ops->Enumerate(h, &count, &list), 0);
          EXPECT_TRUE(count >= 0 && count <= 3);
        }
        break;
      case 6:
        if (h != nullptr) {
          ReaderProperties p{};
          EXPECT_TRUE(allowed.count(h->ops->GetProperties(h, &p)) == 1);
        }
        break;
      case 7:
        // The handle's user is in the middle of an operation (holds the claim), or done with it.
        if (h != nullptr && DeviceOf(h) != nullptr) {
          transport::DeviceTransport* t = DeviceOf(h)->transport();
          t->claimCount() > 0 ? t->Release() : t->Claim();
        }
        break;
      case 8: {
        // Now and then a reader refuses its next claim, is unplugged, or is plugged in again.
        const uint32_t what = next(4);
        const auto index = static_cast<uint16_t>(next(3));
        if (what == 1 && bay.at(index)) bay.at(index)->failIoControl(sim::ioctl::kClaim);
        if (what != 0) break;
        if (bay.at(index)) {
          bay.detach(index);
        } else {
          bay.attach(index)->setRandomFaults(static_cast<uint32_t>(step) + 1u, kFaultsPerMille);
        }
        break;
      }
    }
  }
  // Every kind of outcome was met on the way.
  for (int32_t status : allowed) {
    if (status != ReaderStatusRequestFailed) {
      EXPECT_GT(seen[static_cast<std::size_t>(status)], 0) << status;
    }
  }
  for (ReaderHandle*& h : slots) {
    DestroyReaderHandle(h);
    h = nullptr;
  }
  EXPECT_EQ(HandleRegistry::instance().count(), baseline);
  for (uint16_t i = 0; i < 3; ++i) {
    if (auto r = bay.at(i)) {
      EXPECT_EQ(r->openConnections(), 0u) << "reader " << i;
      EXPECT_EQ(r->claimOwner(), 0u) << "reader " << i;
    }
  }
}

}  // namespace
}  // namespace ridgekit::reader
