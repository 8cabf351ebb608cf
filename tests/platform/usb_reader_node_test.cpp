// The USB node's mapping of node calls to USB transfers, on a scripted device,
// and the tables the USB layer keeps beside the transport's and the reader face's.
#include "platform/usb_reader_node.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/io_control_codes.h"
#include "platform/last_error.h"
#include "platform/usb_backend.h"
#include "platform/usb_reader_ids.h"
#include "reader/reader_family.h"

namespace ridgekit::platform {
namespace {

// One request the scripted device saw; fields that do not apply to its kind stay zero.
struct Call {
  char kind;  // 'c' control, 'b' bulk, '+' claim, '-' release
  bool in = false;
  uint8_t request = 0;
  uint16_t value = 0, index = 0, length = 0;
};

// A device that answers from a script and records what it was asked.
class ScriptedIo : public UsbDeviceIo {
 public:
  // Records into a vector owned by the fixture, so the record outlives a device replaced at
  // re-attach.
  explicit ScriptedIo(std::vector<Call>* calls) : calls_(calls) {}
  // In-transfers are filled with 0x5C so tests see the bytes reach the caller's buffer; the
  // reported length is length minus shortBy and the result is controlResult, both set by tests to
  // force short or failed transfers.
  UsbResult control(bool in, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length, uint32_t,
                    uint32_t* transferred) override {
    calls_->push_back({'c', in, request, value, index, length});
    if (in) std::fill(data, data + length, uint8_t{0x5C});
    *transferred = length - shortBy;
    return controlResult;
  }
  // Each call consumes the next scripted length, or reports the full request once the script is
  // empty; only min(transferred, length) bytes are written, so a reported 5000 into a 4096-byte
  // buffer writes 4096.
  UsbResult bulkIn(uint8_t* data, uint32_t length, uint32_t, uint32_t* transferred) override {
    calls_->push_back({'b', true, 0, 0, 0, static_cast<uint16_t>(length)});
    *transferred = bulkAnswers.empty() ? length : bulkAnswers.front();
    if (!bulkAnswers.empty()) bulkAnswers.erase(bulkAnswers.begin());
    std::fill(data, data + std::min(*transferred, length), uint8_t{0xB0});
    return UsbResult::Ok;
  }
  UsbResult claimInterface() override {
    calls_->push_back({'+'});
    return claimResult;
  }
  UsbResult releaseInterface() override {
    calls_->push_back({'-'});
    return UsbResult::Ok;
  }
  // Public so a test can change the answers of the device the node already holds, through last.
  UsbResult controlResult = UsbResult::Ok;
  UsbResult claimResult = UsbResult::Ok;
  uint32_t shortBy = 0;
  std::vector<uint32_t> bulkAnswers;

 private:
  std::vector<Call>* calls_;
};

// The 18-byte descriptor the node is attached with; it is read back unchanged through
// kIoctlDeviceDescriptor.
constexpr uint8_t kDescriptor[kDeviceDescriptorSize] = {18,   1,    0,    2,    0xFF, 0xFF, 0xFF, 64, 0xF7,
                                                        0xD1, 0x30, 0x22, 0x00, 0x20, 1,    2,    3,  1};

class UsbNodeTest : public ::testing::Test {
 protected:
  UsbNodeTest() {
    // The factory builds a fresh ScriptedIo each time the node opens the device and records the
    // newest in last; the node owns it, last only points at it.
    node->attach(kDescriptor, [this](uint32_t*) {
      auto io = std::make_unique<ScriptedIo>(&calls);
      last = io.get();
      return io;
    });
    connection = node->connect();
  }
  // Empty buffers go as null pointers with size zero.
  bool call(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, uint32_t* n) {
    return connection->ioControl(code, in.empty() ? nullptr : in.data(), static_cast<uint32_t>(in.size()),
                                 out.empty() ? nullptr : out.data(), static_cast<uint32_t>(out.size()), n);
  }

  std::vector<Call> calls;
  ScriptedIo* last = nullptr;
  std::shared_ptr<UsbReaderNode> node = std::make_shared<UsbReaderNode>(3, "1-4");
  std::shared_ptr<DeviceNodeConnection> connection;
};

TEST(UsbTables, AgreeWithTheReaderFaceAndTheRulesFile) {
  // Entry i is compared with product id i below, so both tables must have the same length and
  // order.
  ASSERT_EQ(std::size(kUsbFamilyIds), std::size(reader::kFamilyProductIds));
  // A missing rules file gives empty text, and each id then fails its own expectation.
  std::ifstream rules(std::string(RIDGEKIT_SOURCE_DIR) + "/platform/udev/" + kUsbUdevRulesFile);
  std::stringstream text;
  text << rules.rdbuf();
  for (std::size_t i = 0; i < std::size(kUsbFamilyIds); ++i) {
    EXPECT_EQ(kUsbFamilyIds[i].vendor, reader::kFamilyVendorId);
    EXPECT_EQ(kUsbFamilyIds[i].product, reader::kFamilyProductIds[i]);
    char line[96];
    // Four lowercase hex digits each; 96 bytes hold the fixed text plus both ids.
    std::snprintf(line, sizeof line, "ATTR{idVendor}==\"%04x\", ATTR{idProduct}==\"%04x\", TAG+=\"uaccess\"",
                  kUsbFamilyIds[i].vendor, kUsbFamilyIds[i].product);
    EXPECT_NE(text.str().find(line), std::string::npos) << "the rules file lacks " << line;
  }
}

TEST(UsbIds, EntriesParseOrAreSkippedWithTheirText) {
  // Pieces split at spaces, tabs, commas and semicolons, and empty ones such as ";;" are dropped
  // silently; either hex case and a 0x prefix are accepted and short numbers widen, so 0x12:0X3F
  // is 0012:003F. The repeated abcd:0001 is kept once and is no error. The five rejects are no
  // colon, three parts, a non-hex digit, five digits and an empty vendor.
  const auto list = parseUsbIds(" abcd:0001,0x12:0X3F;;beef\tabcd:0001 1:2:3 g000:1 12345:1 :1", "test");
  ASSERT_EQ(list.ids.size(), 2u);
  EXPECT_EQ(list.ids[0], (UsbId{0xABCD, 0x0001}));
  EXPECT_EQ(list.ids[1], (UsbId{0x0012, 0x003F}));
  ASSERT_EQ(list.errors.size(), 5u);
  // Each message begins with the label passed as the second argument.
  EXPECT_EQ(list.errors[0], "test: 'beef' is not a USB id pair vvvv:pppp (hexadecimal vendor and product); skipped");
  for (const char* bad : {"'1:2:3'", "'g000:1'", "'12345:1'", "':1'"}) {
    EXPECT_TRUE(std::any_of(list.errors.begin(), list.errors.end(), [&](const std::string& e) {
      return e.find(bad) != std::string::npos;
    })) << bad;
  }
  EXPECT_TRUE(isUsbReaderId(0xD1F7, 0x2230));
  EXPECT_FALSE(isAddedUsbReaderId(0xD1F7, 0x2230));
  EXPECT_FALSE(reader::IsFamilyReader(0xABCD, 0x0001));
  // An empty error list means every entry parsed; an empty string then removes the added ids
  // again.
  EXPECT_TRUE(setHostUsbReaderIds("abcd:0001").empty());
  EXPECT_TRUE(reader::IsFamilyReader(0xABCD, 0x0001)) << "an added id opens like the family's";
  setHostUsbReaderIds("");
  EXPECT_FALSE(reader::IsFamilyReader(0xABCD, 0x0001));
}

TEST_F(UsbNodeTest, VendorRequestsBecomeVendorControlTransfers) {
  ASSERT_TRUE(connection);
  std::vector<uint8_t> data(4, 0);
  uint32_t n = 0;
  // Read request 0x0A, value 0x1234, index 0xABCD, 4 bytes.
  EXPECT_TRUE(call(kIoctlControlRequest, {1, 2, 0, 0, 0x0A, 0, 0x34, 0x12, 0xCD, 0xAB}, data, &n));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(data, std::vector<uint8_t>(4, 0x5C));
  std::vector<uint8_t> none;
  // An out-request with no data buffer goes out with length zero.
  EXPECT_TRUE(call(kIoctlControlRequest, {0, 2, 0, 0, 0x05, 0, 1, 0, 0, 0}, none, &n));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].in);
  EXPECT_EQ(calls[0].request, 0x0A);
  EXPECT_EQ(calls[0].value, 0x1234);
  EXPECT_EQ(calls[0].index, 0xABCD);
  EXPECT_EQ(calls[0].length, 4);
  EXPECT_FALSE(calls[1].in);
  EXPECT_EQ(calls[1].value, 1);

  // A header that is not the transport's, a stall, a short answer: failures with their reason.
  struct Case {
    std::vector<uint8_t> header;
    UsbResult result;
    uint32_t shortBy;
    uint32_t error;
  };
  // Each failure sets its own error; a transfer one byte short fails with kErrorBadLength instead
  // of returning fewer bytes.
  const Case cases[] = {
      {{1, 2, 0, 0, 0x0A, 0, 0, 0, 0}, UsbResult::Ok, 0, kErrorInvalidParameter},     // 9 bytes
      {{2, 2, 0, 0, 0x0A, 0, 0, 0, 0, 0}, UsbResult::Ok, 0, kErrorInvalidParameter},  // no direction
      {{1, 3, 0, 0, 0x0A, 0, 0, 0, 0, 0}, UsbResult::Ok, 0, kErrorInvalidParameter},  // not the fixed 2
      {{1, 2, 0, 0, 0x0A, 0, 0, 0, 0, 0}, UsbResult::Stall, 0, kErrorGeneralFailure},
      {{1, 2, 0, 0, 0x0A, 0, 0, 0, 0, 0}, UsbResult::Timeout, 0, kErrorTimeout},
      {{1, 2, 0, 0, 0x0A, 0, 0, 0, 0, 0}, UsbResult::NoDevice, 0, kErrorDeviceNotConnected},
      {{1, 2, 0, 0, 0x0A, 0, 0, 0, 0, 0}, UsbResult::Ok, 1, kErrorBadLength},
  };
  for (const Case& c : cases) {
    // Still the device made at connect, since this test never re-attaches.
    last->controlResult = c.result;
    last->shortBy = c.shortBy;
    // Cleared first so the check proves this call set the error.
    setLastError(0);
    EXPECT_FALSE(call(kIoctlControlRequest, c.header, data, &n));
    EXPECT_EQ(lastError(), c.error);
  }
}

TEST_F(UsbNodeTest, BulkReadsSkipAFewEmptyPacketsAndRefuseOverlongAnswers) {
  std::vector<uint8_t> out(4096, 0);
  uint32_t n = 0;
  // Two empty packets are skipped and the third brings 1000 bytes: three bulk calls.
  last->bulkAnswers = {0, 0, 1000};
  EXPECT_TRUE(call(kIoctlBulkRead, {0, 0, 0, 0}, out, &n));
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(calls.size(), 3u);
  last->bulkAnswers = {0, 0, 0, 0, 0};
  EXPECT_TRUE(call(kIoctlBulkRead, {0, 0, 0, 0}, out, &n));
  EXPECT_EQ(n, 0u) << "after a few empty packets the read reports none";
  // A first try plus kUsbZeroLengthRetries retries, all empty, then success with 0 bytes.
  EXPECT_EQ(calls.size(), 3u + 1 + kUsbZeroLengthRetries);
  last->bulkAnswers = {5000};
  // An answer longer than the 4096-byte buffer is refused.
  EXPECT_FALSE(call(kIoctlBulkRead, {0, 0, 0, 0}, out, &n));
  EXPECT_EQ(lastError(), kErrorBadLength);
}

TEST_F(UsbNodeTest, TheOpenFollowsItsReaderAwayAndBack) {
  std::vector<uint8_t> descriptor(18), word(4);
  std::vector<uint8_t> none;
  uint32_t n = 0;
  EXPECT_TRUE(call(kIoctlDeviceDescriptor, descriptor, descriptor, &n));
  EXPECT_EQ(std::vector<uint8_t>(kDescriptor, kDescriptor + 18), descriptor);
  EXPECT_TRUE(call(kIoctlClaim, none, none, &n));
  // The flag comes back in the first byte, 0 while the device has not been replaced.
  EXPECT_TRUE(call(kIoctlResetFlag, none, word, &n));
  EXPECT_EQ(word[0], 0);

  // After detach the open connection fails with kErrorDeviceNotConnected, and new connects fail
  // with kErrorFileNotFound.
  node->detach();
  bool working = true;
  EXPECT_FALSE(connection->queryWorkingState(&working)) << "a removed reader is not waited for";
  EXPECT_EQ(lastError(), kErrorDeviceNotConnected);
  EXPECT_FALSE(call(kIoctlResetFlag, none, word, &n));
  EXPECT_EQ(node->connect(), nullptr);
  EXPECT_EQ(lastError(), kErrorFileNotFound);

  // The reader re-enumerated on its port: the open reaches the new device, holds
  // its claim again and tells of the reset once.
  calls.clear();
  // Re-attaching reconnects the existing connection to the new device, and because it held a
  // claim, the claim is taken again: the only recorded call.
  node->attach(kDescriptor, [this](uint32_t*) {
    auto io = std::make_unique<ScriptedIo>(&calls);
    last = io.get();
    return io;
  });
  EXPECT_TRUE(connection->queryWorkingState(&working));
  EXPECT_TRUE(working);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, '+');
  // The reset shows as 1 once, then reads 0.
  EXPECT_TRUE(call(kIoctlResetFlag, none, word, &n));
  EXPECT_EQ(word[0], 1);
  EXPECT_TRUE(call(kIoctlResetFlag, none, word, &n));
  EXPECT_EQ(word[0], 0);
  EXPECT_TRUE(call(kIoctlRelease, none, none, &n));
  // The claim was already released, so a second release fails with kErrorNotOwner.
  EXPECT_FALSE(call(kIoctlRelease, none, none, &n));
  EXPECT_EQ(lastError(), kErrorNotOwner);
}

}  // namespace
}  // namespace ridgekit::platform
