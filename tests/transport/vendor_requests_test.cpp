// The exact vendor request traffic of every request operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/transport_fixture.h"
#include "transport/transport_codes.h"

namespace ridgekit::transport {
namespace {

using testsupport::Req;
using testsupport::requestsOf;
using testsupport::TransportFixture;

// W and R fill the direction field of each expected Req: 0 marks a request that sends to the
// reader, 1 a request that reads from it.
constexpr uint8_t W = 0;
constexpr uint8_t R = 1;
// The sensor bus address that SetUp hands to the transport; every expected request with code 0x22
// carries it in its value field.
constexpr uint16_t kBus = 55;

// One operation under test: run calls it and returns the transport's status, and expected is the
// complete request list it must send, in order.
struct Case {
  std::string name;
  std::function<int32_t(DeviceTransport&)> run;
  std::vector<Req> expected;
};

// A register write as the sensor bus carries it: the write, then the read-back.
std::vector<Req> reg(uint8_t r, uint8_t v) { return {{W, 0x22, kBus, r, 1, v}, {R, 0x22, kBus, r, 1}}; }
// Joins request lists so that a multi-register write can be written as reg(...) + reg(...); a is
// taken by value, so the left operand is never changed.
std::vector<Req> operator+(std::vector<Req> a, const std::vector<Req>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds a fresh table on each call. Expectations to note: register writers first select a page
// through register 0xFE (0 for gain and exposure, 2 for D0). The exposure value splits into a high
// byte masked to five bits and a low byte, so 0x2100 gives 0x01 and 0x00. With apply, SetWindow
// appends the ApplySettings request {W, 0x05, 1}.
std::vector<Case> cases() {
  // Static so that the capture-less lambdas can reach these buffers and they outlive each call;
  // 0x12000 bytes covers the largest read in the table, 5000 bytes.
  static uint8_t buffer[0x12000];
  static uint32_t word = 0;
  // Fifteen characters and a terminator; the identifier write sends 30 bytes, and its first data
  // byte is the 'N' at the start of id.
  static char id[16] = "NEWIDENTIFIER00";
  // Memory traffic expected below: ReadMemory sends request 0x09 with value 1 in chunks of at most
  // 4096, with the index advancing by 4096, so 4097 bytes become 4096 at 0 and 1 at 4096.
  // AccessMemory sends request 0x08 at index 0x2000 + address, so 5000 bytes from 0 become 4096 at
  // 0x2000 and 904 at 0x3000, and address 100 becomes 0x2064.
  return {
      {"StartImageRead", [](DeviceTransport& t) { return t.StartImageRead(false); }, {{W, 0x01, 0, 0, 0}}},
      {"StartImageReadVariant", [](DeviceTransport& t) { return t.StartImageRead(true); }, {{W, 0x03, 0, 0, 0}}},
      {"FinishImageRead", [](DeviceTransport& t) { return t.FinishImageRead(); }, {{W, 0x02, 0, 0, 0}}},
      {"ApplySettings", [](DeviceTransport& t) { return t.ApplySettings(); }, {{W, 0x05, 1, 0, 0}}},
      {"SendCommand20", [](DeviceTransport& t) { return t.SendCommand20(); }, {{W, 0x14, 0, 0, 0}}},
      {"SendCommand192", [](DeviceTransport& t) { return t.SendCommand192(0xBEEF); }, {{W, 0xC0, 0xBEEF, 0, 0}}},
      {"SensorSwitchOn", [](DeviceTransport& t) { return t.SetSensorSwitch(true); }, {{W, 0x11, 1, 0, 0}}},
      {"SensorSwitchOff", [](DeviceTransport& t) { return t.SetSensorSwitch(false); }, {{W, 0x11, 0, 0, 0}}},
      {"SwitchB", [](DeviceTransport& t) { return t.SetSwitchB(true); }, {{W, 0x12, 1, 0, 0}}},
      {"SetParameter",
       [](DeviceTransport& t) {
         // The four bytes travel little-endian in the value and index fields: 01 02 give value
         // 0x0201 and 03 04 give index 0x0403, with no data stage.
         const uint8_t p[4] = {0x01, 0x02, 0x03, 0x04};
         return t.SetParameter(p);
       },
       {{W, 0x0A, 0x0201, 0x0403, 0}}},
      {"GetParameter", [](DeviceTransport& t) { return t.GetParameter(&word); }, {{R, 0x0A, 0, 0, 4}}},
      {"WordAt1C00Write",
       [](DeviceTransport& t) { return t.AccessWordAt1C00(&word, true); },
       {{W, 0x08, 0, 0x1C00, 4}}},
      {"WordAt1C00Read",
       [](DeviceTransport& t) { return t.AccessWordAt1C00(&word, false); },
       {{R, 0x09, 0, 0x1C00, 4}}},
      {"ReadAt1C04", [](DeviceTransport& t) { return t.ReadAt1C04(buffer); }, {{R, 0x09, 0, 0x1C04, 32}}},
      {"ReadAt1C24", [](DeviceTransport& t) { return t.ReadAt1C24(buffer, 7); }, {{R, 0x09, 0, 0x1C24, 7}}},
      {"ReadFingerContact",
       [](DeviceTransport& t) {
         // The output is one byte, yet the expected read asks for 4 bytes from request 0x16.
         uint8_t f = 0;
         return t.ReadFingerContact(&f);
       },
       {{R, 0x16, 0, 0, 4}}},
      {"QueryByte",
       [](DeviceTransport& t) {
         // The output is a 32-bit word, yet the expected read is a single byte from request 0x31.
         uint32_t v = 0;
         return t.QueryByte(&v);
       },
       {{R, 0x31, 0, 0, 1}}},
      {"ReadMemory4096", [](DeviceTransport& t) { return t.ReadMemory(buffer, 4096); }, {{R, 0x09, 1, 0, 4096}}},
      {"ReadMemory4097",
       [](DeviceTransport& t) { return t.ReadMemory(buffer, 4097); },
       {{R, 0x09, 1, 0, 4096}, {R, 0x09, 1, 4096, 1}}},
      {"AccessMemoryRead5000",
       [](DeviceTransport& t) { return t.AccessMemory(0, buffer, 5000, false); },
       {{R, 0x08, 0, 0x2000, 4096}, {R, 0x08, 0, 0x3000, 904}}},
      {"AccessMemoryWriteAt100",
       [](DeviceTransport& t) { return t.AccessMemory(100, buffer, 10, true); },
       {{W, 0x08, 0, 0x2064, 10}}},
      {"WriteIdentifier", [](DeviceTransport& t) { return t.AccessIdentifier(id, true); }, {{W, 0x25, 0, 0, 30, 'N'}}},
      {"ReadIdentifier", [](DeviceTransport& t) { return t.ReadIdentifier(id); }, {{R, 0x25, 0, 0, 30}}},
      {"WriteSensorRegister", [](DeviceTransport& t) { return t.WriteSensorRegister(0x12, 0x34); }, reg(0x12, 0x34)},
      {"ReadSensorRegister",
       [](DeviceTransport& t) {
         // Reading a register is one read request, with no write before it, unlike the
         // write-then-read-back pair that reg() builds.
         uint8_t v = 0;
         return t.ReadSensorRegister(0x12, &v);
       },
       {{R, 0x22, kBus, 0x12, 1}}},
      {"WriteGainRegister", [](DeviceTransport& t) { return t.WriteGainRegister(0x90); },
       reg(0xFE, 0) + reg(0xB0, 0x90)},
      {"WriteRegisterD0", [](DeviceTransport& t) { return t.WriteRegisterD0(0x41); }, reg(0xFE, 2) + reg(0xD0, 0x41)},
      {"WriteExposure1FFF", [](DeviceTransport& t) { return t.WriteExposureRegisters(0x1FFF); },
       reg(0xFE, 0) + reg(0x03, 0x1F) + reg(0x04, 0xFF)},
      {"WriteExposure2100", [](DeviceTransport& t) { return t.WriteExposureRegisters(0x2100); },
       reg(0xFE, 0) + reg(0x03, 0x01) + reg(0x04, 0x00)},
      // 1600 - 10 - 320 = 1270 = 0x04F6; 320 + 3 = 0x0143; 20; 82 + 3 = 85.
      {"SetWindow", [](DeviceTransport& t) { return t.SetWindow(10, 20, 320, 82, false); },
       reg(0x41, 0x04) + reg(0x42, 0xF6) + reg(0x43, 0x01) + reg(0x44, 0x43) + reg(0x45, 0) + reg(0x46, 20) +
           reg(0x47, 0) + reg(0x48, 85)},
      {"SetWindowApply", [](DeviceTransport& t) { return t.SetWindow(0, 0, 1600, 1, true); },
       reg(0x41, 0) + reg(0x42, 0) + reg(0x43, 0x06) + reg(0x44, 0x43) + reg(0x45, 0) + reg(0x46, 0) + reg(0x47, 0) +
           reg(0x48, 4) + std::vector<Req>{{W, 0x05, 1, 0, 0}}},
  };
}

// Every test here needs the sensor bus address set before any register operation, because the
// expected requests carry kBus.
class VendorRequests : public TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    // SetSensorBusAddress takes a pointer, so the value sits in a local first.
    const uint32_t bus = kBus;
    transport.SetSensorBusAddress(&bus);
  }
};

// Traffic is cleared before each case, so the comparison sees only that case's requests; the case
// name is streamed so that a failure names its operation.
TEST_F(VendorRequests, EveryOperationSendsExactlyItsRequests) {
  for (const Case& c : cases()) {
    reader->clearTraffic();
    EXPECT_EQ(c.run(transport), kTransportOk) << c.name;
    EXPECT_EQ(requestsOf(*reader), c.expected) << c.name;
  }
}

// With 0x10000 + 10 bytes, 16 chunks of 4096 cover offsets 0 to 0xFFFF through the value-1 window.
// The 17th request, for the 10 bytes past 0x10000, switches to value 0 at index 0x2000, which is
// the window AccessMemory uses.
TEST_F(VendorRequests, ReadMemoryCrossingTheLowWindowSwitchesToValueZero) {
  static uint8_t buffer[0x10000 + 10];
  ASSERT_EQ(transport.ReadMemory(buffer, sizeof buffer), kTransportOk);
  const auto reqs = requestsOf(*reader);
  ASSERT_EQ(reqs.size(), 17u);
  // The 16th chunk starts at 15 * 4096 = 0xF000.
  EXPECT_EQ(reqs[15], (Req{R, 0x09, 1, 0xF000, 4096}));
  EXPECT_EQ(reqs[16], (Req{R, 0x09, 0, 0x2000, 10}));
  // The two address windows reach one memory: what AccessMemory sees at address a
  // is what ReadMemory sees at offset a + 0x10000.
  uint8_t viaAccess[10] = {};
  ASSERT_EQ(transport.AccessMemory(0, viaAccess, 10, false), kTransportOk);
  EXPECT_EQ(std::vector<uint8_t>(viaAccess, viaAccess + 10),
            std::vector<uint8_t>(buffer + 0x10000, buffer + 0x10000 + 10));
  // The first 64 bytes equal the simulated reader's memory at 0, which shows the chunk data
  // landing at the right offsets.
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64), reader->memory(0, 64));
}

TEST_F(VendorRequests, ResultsCarryTheReadersAnswers) {
  // Sent little-endian, so the bytes 78 56 34 12 read back as 0x12345678.
  const uint8_t p[4] = {0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(transport.SetParameter(p), kTransportOk);
  uint32_t value = 0;
  ASSERT_EQ(transport.GetParameter(&value), kTransportOk);
  EXPECT_EQ(value, 0x12345678u);

  uint32_t word = 0xCAFEF00D;
  ASSERT_EQ(transport.AccessWordAt1C00(&word, true), kTransportOk);
  // Cleared so that only the read can restore the value.
  word = 0;
  ASSERT_EQ(transport.AccessWordAt1C00(&word, false), kTransportOk);
  EXPECT_EQ(word, 0xCAFEF00Du);

  char id[16] = "ABCDEFGHIJKLMNO";
  ASSERT_EQ(transport.AccessIdentifier(id, true), kTransportOk);
  EXPECT_EQ(reader->identifier(), "ABCDEFGHIJKLMNO");
  char back[16] = {};
  ASSERT_EQ(transport.ReadIdentifier(back), kTransportOk);
  EXPECT_STREQ(back, "ABCDEFGHIJKLMNO");

  // Exposure is written before gain. Reading register 0xB0 afterwards returns the gain, which
  // matches the 0xB0 register that WriteGainRegister targets.
  ASSERT_EQ(transport.WriteExposureRegisters(0x1234), kTransportOk);
  ASSERT_EQ(transport.WriteGainRegister(0x99), kTransportOk);
  EXPECT_EQ(reader->exposure(), 0x1234u);
  EXPECT_EQ(reader->gain(), 0x99);
  uint8_t r = 0;
  ASSERT_EQ(transport.ReadSensorRegister(0xB0, &r), kTransportOk);
  EXPECT_EQ(r, 0x99);

  // Sets the byte that the reader returns for QueryByte's one-byte read.
  reader->setQueryByte(0xE7);
  uint32_t q = 0;
  ASSERT_EQ(transport.QueryByte(&q), kTransportOk);
  EXPECT_EQ(q, 0xE7u);
}

// Each row gives the finger state, the byte the reader reports and the flag before and after. Byte
// 0 gives 1, byte 1 gives 0, and byte 2 leaves the flag untouched (7 stays 7).
TEST_F(VendorRequests, FingerContactMapsTheReadersByte) {
  const struct {
    int device;  // -1: the finger's own answer
    bool finger;
    uint8_t before;
    uint8_t after;
  } cases[] = {{-1, true, 0, 1}, {-1, false, 1, 0}, {0, false, 0, 1},
               {1, true, 1, 0},  {2, true, 7, 7},   {2, false, 1, 1}};
  for (const auto& c : cases) {
    c.finger ? reader->placeFinger() : reader->liftFinger();
    // nullopt leaves the reader to answer with its own byte for the finger state.
    reader->setContactByte(c.device < 0 ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(c.device)));
    uint8_t flag = c.before;
    EXPECT_EQ(transport.ReadFingerContact(&flag), kTransportOk);
    EXPECT_EQ(flag, c.after) << "device byte " << c.device;
  }
}

// As the request counts show, failRequest(0x22, 1) makes the first 0x22 request (the write) fail,
// and failRequest(0x22, 2) makes the second (the read-back) fail.
TEST_F(VendorRequests, FailuresGiveTheirCodesAndStopWhereTheyShould) {
  // A failing register write makes no read-back; a failing read-back does not matter.
  reader->failRequest(0x22, 1);
  EXPECT_EQ(transport.WriteSensorRegister(0x10, 1), kRequestFailed);
  EXPECT_EQ(requestsOf(*reader).size(), 1u);
  reader->clearTraffic();
  reader->failRequest(0x22, 2);
  EXPECT_EQ(transport.WriteSensorRegister(0x10, 1), kTransportOk);
  EXPECT_EQ(requestsOf(*reader).size(), 2u);

  // The gain writer stops after a failing page select; the exposure writer never stops.
  reader->clearTraffic();
  reader->failRequest(0x22, 1);
  // The page select on 0xFE fails, so neither its read-back nor the 0xB0 write is sent: one
  // request in all.
  EXPECT_EQ(transport.WriteGainRegister(5), kRequestFailed);
  EXPECT_EQ(requestsOf(*reader).size(), 1u);
  reader->clearTraffic();
  reader->failRequest(0x22, 1);
  // The failed page select sends no read-back, and then registers 0x03 and 0x04 each send a write
  // and a read-back: 1 + 2 + 2 = 5 requests.
  EXPECT_EQ(transport.WriteExposureRegisters(5), kTransportOk) << "the result is the last write's";
  EXPECT_EQ(requestsOf(*reader).size(), 5u);

  // QueryByte: no output sends nothing; a failing request gives 10.
  reader->clearTraffic();
  // With a null output, QueryByte returns kNotOpen before it sends any request.
  EXPECT_EQ(transport.QueryByte(nullptr), kNotOpen);
  EXPECT_TRUE(reader->traffic().empty());
  reader->failRequest(0x31);
  uint32_t q = 77;
  EXPECT_EQ(transport.QueryByte(&q), kQueryByteFailed);
  // On failure, the output keeps its old value.
  EXPECT_EQ(q, 77u);

  // Memory reads stop at the first failing chunk.
  static uint8_t buffer[3 * 4096];
  reader->clearTraffic();
  // The second of three chunks fails, so the third is never requested.
  reader->failRequest(0x09, 2);
  EXPECT_EQ(transport.ReadMemory(buffer, sizeof buffer), kRequestFailed);
  EXPECT_EQ(requestsOf(*reader).size(), 2u);
  reader->failRequest(0x08, 1);
  EXPECT_EQ(transport.AccessMemory(buffer, 10, true), kRequestFailed);

  uint8_t flag = 9;
  reader->failRequest(0x16);
  EXPECT_EQ(transport.ReadFingerContact(&flag), kRequestFailed);
  // A failed read leaves the flag as it was.
  EXPECT_EQ(flag, 9);
  reader->failRequest(0x05);
  // The register writes succeed and only the closing 0x05 request fails, so the result is that
  // request's status.
  EXPECT_EQ(transport.SetWindow(0, 0, 10, 10, true), kRequestFailed) << "with apply, the apply request decides";
}

}  // namespace
}  // namespace ridgekit::transport
