// A direct transport opened on a simulated reader at index 0, with its traffic
// so far cleared, and a compact form of the vendor requests it sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "sim/sim_reader.h"
#include "tests/support/sim_fixture.h"
#include "transport/direct_transport.h"

namespace ridgekit::testsupport {

// One vendor request as a test expects it; data < 0 means "do not compare the data".
struct Req {
  uint8_t dir;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint32_t length;
  int data = -1;  // first data byte of a write

  bool operator==(const Req& o) const {
    return dir == o.dir && request == o.request && value == o.value && index == o.index && length == o.length &&
           (data < 0 || o.data < 0 || data == o.data);
  }
  friend std::ostream& operator<<(std::ostream& os, const Req& r) {
    return os << (r.dir == 1 ? "R" : "W") << " req=0x" << std::hex << int(r.request) << " value=0x" << r.value
              << " index=0x" << r.index << std::dec << " len=" << r.length << " data=" << r.data;
  }
};

inline std::vector<Req> requestsOf(const sim::SimReader& reader) {
  std::vector<Req> out;
  for (const sim::SimRecord& r : reader.controlTraffic()) {
    out.push_back(Req{r.direction, r.request, r.value, r.index, r.length,
                      (r.direction == 0 && !r.data.empty()) ? int(r.data[0]) : -1});
  }
  return out;
}

class TransportFixture : public SimFixture {
 protected:
  void SetUp() override {
    reader = bay.attach(0);
    ASSERT_EQ(transport.OpenReader(0, false), 0);
    reader->clearTraffic();
  }
  void TearDown() override { transport.CloseReader(); }

  std::shared_ptr<sim::SimReader> reader;
  transport::DirectTransport transport;
};

}  // namespace ridgekit::testsupport
