// The reader side's log when it is off: a loop with a statement against one without, and
// a vendor request, whose every call passes a trace statement.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/log.h"
#include "transport/device_transport.h"

namespace {

using namespace ridgekit;

void BM_LogLoopWithoutStatement(benchmark::State& state) {
  base::setLogConfiguration("");
  int32_t i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(BM_LogLoopWithoutStatement);

void BM_LogStatementOff(benchmark::State& state) {
  base::setLogConfiguration("");
  int32_t i = 0;
  for (auto _ : state) {
    ++i;
    RIDGEKIT_LOG(Transport, Trace, "request %d", static_cast<int>(i));
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(BM_LogStatementOff);

// A transport whose primitives answer at once: what remains of a vendor request is the
// transport's own work around it, trace statement included.
class InstantTransport : public transport::DeviceTransport {
 public:
  InstantTransport() : DeviceTransport(false) { handle_ = 0; }
  int32_t Connect(uint16_t, uint32_t) override { return 0; }
  int32_t Disconnect() override { return 0; }
  bool ControlTransfer(const transport::ControlRequest& request) override {
    benchmark::DoNotOptimize(request.request);
    return true;
  }
  bool IoControl(platform::NodeHandle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*, void*) override {
    return true;
  }
};

void BM_LogVendorRequestWithLogOff(benchmark::State& state) {
  base::setLogConfiguration("");
  InstantTransport transport;
  for (auto _ : state) benchmark::DoNotOptimize(transport.ApplySettings());
}
BENCHMARK(BM_LogVendorRequestWithLogOff);

}  // namespace
