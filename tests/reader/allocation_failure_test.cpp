// Running out of memory inside a reader operation: the operation answers with its
// failure status instead of letting std::bad_alloc cross the C ABI, nothing stays
// claimed, and the handle works again afterwards.
//
// This binary replaces the global allocation functions with ones that can fail the
// nth allocation made on the arming thread; everything else allocates as usual.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "reader/family_device.h"
#include "reader/reader_handle.h"
#include "tests/support/family_device_fixture.h"

namespace {

// Allocations on this thread: while `tCountdown` is positive, the allocation that brings
// it to zero throws std::bad_alloc; while counting, every allocation is counted.
thread_local long tCountdown = 0;
thread_local bool tCounting = false;
thread_local long tCounted = 0;

void* allocate(std::size_t size) {
  if (tCountdown > 0 && --tCountdown == 0) throw std::bad_alloc();
  if (tCounting) ++tCounted;
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Not inlined into the delete operators below: GCC, seeing free() inlined at a
// delete of memory from operator new, takes this for its own new and warns of a
// mismatched pair (-Wmismatched-new-delete); the pair is ours and matches.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

// All the plain forms are replaced, so every allocation and release goes through malloc and
// free (the sanitizers then see matching pairs); the aligned forms stay the library's own.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace ridgekit::reader {
namespace {

// The number of allocations `run` makes on this thread.
long countAllocations(const std::function<void()>& run) {
  tCounted = 0;
  tCounting = true;
  run();
  tCounting = false;
  return tCounted;
}

// Runs `run` with its nth allocation failing.
template <typename R>
R withFailingAllocation(long n, const std::function<R()>& run) {
  tCountdown = n;
  R result = run();
  tCountdown = 0;
  return result;
}

// 1, 2, ... 24, then about 40 more spread over the rest, and the last one.
std::vector<long> sample(long count) {
  std::vector<long> out;
  for (long n = 1; n <= count && n <= 24; ++n) out.push_back(n);
  const long step = std::max(1L, (count - 24) / 40);
  for (long n = 25; n < count; n += step) out.push_back(n);
  if (count > 24) out.push_back(count);
  return out;
}

TEST(AllocationFailure, CreatingAHandleAnswersOneAndNoHandle) {
  ReaderHandle* h = reinterpret_cast<ReaderHandle*>(0x1);
  EXPECT_EQ(withFailingAllocation<int32_t>(1, [&] { return CreateReaderHandle(7, &h); }), 1);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(CreateReaderHandle(7, &h), 0);
  EXPECT_EQ(DestroyReaderHandle(h), 0);
}

class AllocationFailureOnAReader : public testsupport::FamilyDeviceFixture {
 protected:
  void SetUp() override {
    bay.attach(0)->placeFinger();
    handle = handles.make();
    ASSERT_EQ(handle->ops->Open(handle, 0, 0), ReaderStatusOk);
  }
  FamilyDevice* device() { return dynamic_cast<FamilyDevice*>(DeviceOf(handle)); }
  // Nothing of a claim is left behind.
  void expectNothingClaimed(const std::string& what) {
    FamilyDevice* d = device();
    if (d == nullptr) return;
    EXPECT_EQ(d->transport()->claimCount(), 0) << what;
    EXPECT_EQ(d->worker().claimCount(), 0) << what;
  }

  ReaderHandle* handle = nullptr;
};

// An operation through the handle's table, the status it gives when memory does not run
// out, and the statuses a failed allocation may leave besides the general failure (where
// the library has a documented answer of its own for running out of memory).
struct Operation {
  const char* name;
  std::function<int32_t(ReaderHandle*)> run;
  int32_t normal;
  std::set<int32_t> alsoAllowed;
};

TEST_F(AllocationFailureOnAReader, EveryFailedAllocationBecomesTheFailureStatus) {
  std::vector<uint8_t> image(300 * 400);
  std::vector<uint8_t> large(1400 * 1000);
  uint32_t word = 0;
  int32_t count = 0;
  const DeviceInfo* list = nullptr;
  const std::vector<Operation> operations = {
      // A failed transport or device creation means "no reader" (55); an enumeration
      // without a transport finds none and still succeeds.
      {"open", [](ReaderHandle* h) { return h->ops->Open(h, 0, 0); }, ReaderStatusOk, {ReaderStatusNotFound}},
      {"enumerate", [&](ReaderHandle* h) { return h->ops->Enumerate(h, &count, &list); }, ReaderStatusOk, {}},
      {"image at a resolution",
       [&](ReaderHandle* h) {
         return h->ops->GetImageAtResolution(h, 600, static_cast<int32_t>(large.size()), large.data());
       },
       ReaderStatusNotSupported,
       {}},
      {"forget the calibration",
       [&](ReaderHandle* h) { return h->ops->DeviceParameter(h, ReaderParamForgetCalibration, &word); },
       ReaderStatusOk,
       {}},
      {"capture", [&](ReaderHandle* h) { return h->ops->CaptureImage(h, image.data()); }, ReaderStatusOk, {}},
  };
  for (const Operation& op : operations) {
    const long allocations = countAllocations([&] { EXPECT_EQ(op.run(handle), op.normal) << op.name; });
    long failures = 0;
    for (const long n : sample(allocations)) {
      const std::string what = std::string(op.name) + ", allocation " + std::to_string(n);
      const int32_t status = withFailingAllocation<int32_t>(n, [&] { return op.run(handle); });
      if (status == ReaderStatusFailed) ++failures;
      EXPECT_TRUE(status == ReaderStatusFailed || status == op.normal || op.alsoAllowed.count(status) != 0)
          << what << ": status " << status;
      if (status == ReaderStatusFailed && device() != nullptr) {
        EXPECT_EQ(handle->ops->GetLastStatus(handle), ReaderStatusFailed) << what;
      }
      expectNothingClaimed(what);
      // The handle works again: the operation succeeds as before (an open first where the
      // failed one left no reader).
      if (device() == nullptr) {
        ASSERT_EQ(handle->ops->Open(handle, 0, 0), ReaderStatusOk) << what;
      }
      EXPECT_EQ(op.run(handle), op.normal) << what << ", run again";
    }
    if (allocations > 0) {
      EXPECT_GT(failures, 0) << op.name << ": no failure reached the barrier";
    }
  }
}

}  // namespace
}  // namespace ridgekit::reader
