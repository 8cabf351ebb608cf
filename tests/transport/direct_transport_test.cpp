/*
 * Exercises the direct transport against a simulated reader bay, checking both the transport's
 * return codes and the ioctl and control-request traffic the simulated reader records. SimFixture
 * supplies the bay and a scratch folder, and TransportFixture supplies a transport already open on
 * a reader. The tests cover the ten-byte control header, opening and closing, nested claims,
 * reset-flag polling, the bounded ready wait, image reads in block-size chunks and the
 * per-identifier memory cache file. Waits are read with platform::tickCount and compared as exact
 * elapsed milliseconds, so every sleep the transport takes must go through that clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/io_control_codes.h"
#include "sim/sim_reader_protocol.h"
#include "tests/support/transport_fixture.h"
#include "transport/transport_codes.h"
#include "transport/transport_factory.h"

namespace ridgekit::transport {
namespace {

using testsupport::Req;
using testsupport::requestsOf;
using testsupport::SimFixture;
using testsupport::TransportFixture;

// Keeps the recorded calls in order, so a test can compare the whole ioctl sequence with one
// vector.
std::vector<uint32_t> ioctlsOf(const sim::SimReader& reader) {
  std::vector<uint32_t> out;
  for (const auto& r : reader.traffic()) out.push_back(r.ioctl);
  return out;
}

// Each field is cut to its slot. Direction 0x101 keeps only 0x01. Bytes 1 to 3 come out as 02 00
// 00. Request 0x122 keeps 0x22 and is followed by a zero byte. Value 0x12345 keeps 0x2345, written
// 45 23. Index 0xABCD is written CD AB.
TEST(ControlHeader, IsTenLittleEndianBytes) {
  ControlRequest r;
  r.direction = 0x101;  // only the low byte counts
  r.request = 0x122;
  r.value = 0x12345;
  r.index = 0xABCD;
  const auto h = encodeControlHeader(r);
  const std::array<uint8_t, 10> expected = {0x01, 0x02, 0x00, 0x00, 0x22, 0x00, 0x45, 0x23, 0xCD, 0xAB};
  EXPECT_EQ(h, expected);
}

// With no framework set up, the factory gives a direct transport in its closed state. Describe
// still succeeds and reports kClosedIndex and zero identity fields.
TEST(CreateTransport, MakesAClosedDirectTransport) {
  const auto t = CreateTransport();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->IsFrameworkTransport());
  EXPECT_FALSE(t->isOpen());
  TransportDescription d;
  ASSERT_EQ(t->Describe(&d), kTransportOk);
  EXPECT_EQ(d.index, kClosedIndex);
  EXPECT_EQ(d.vendorId, 0u);
  EXPECT_EQ(t->blockSize(), 0u);
  EXPECT_EQ(t->sensorBusAddress(), 0u);
}

class DirectTransportTest : public SimFixture {};
class OpenTransport : public TransportFixture {};

// An empty index fails with kDriverFailed and leaves the transport closed. A real open reads the
// identity, and Describe with a null output gives kMissingPointer. CloseReader wipes the
// description back to the closed values and drops the reader's connection.
TEST_F(DirectTransportTest, OpenReadsTheIdentityAndCloseForgetsIt) {
  sim::SimReaderConfig config;
  config.productId = 0x2240;
  config.release = 0x3001;
  config.identifier = "ID-OF-READER-07";
  auto reader = bay.attach(7, config);
  DirectTransport t;
  EXPECT_EQ(t.OpenReader(3, false), kDriverFailed) << "nothing at index 3";
  EXPECT_FALSE(t.isOpen());
  ASSERT_EQ(t.OpenReader(7, true), kTransportOk);
  EXPECT_EQ(t.claimCount(), 0) << "keepClaimed does nothing on the direct transport";
  TransportDescription d;
  ASSERT_EQ(t.Describe(&d), kTransportOk);
  EXPECT_EQ(d.vendorId, sim::kSimFamilyVendorId);
  EXPECT_EQ(d.productId, 0x2240u);
  EXPECT_EQ(d.releaseNumber, 0x3001u);
  EXPECT_EQ(d.index, 7u);
  EXPECT_STREQ(d.identifier, "ID-OF-READER-07");
  EXPECT_TRUE(t.IsRevision3());
  EXPECT_EQ(t.Describe(nullptr), kMissingPointer);
  // The open asks for the descriptor, then the identifier.
  const auto traffic = reader->traffic();
  // Exactly two calls are recorded, and neither is a claim, even though keepClaimed was true.
  ASSERT_EQ(traffic.size(), 2u);
  EXPECT_EQ(traffic[0].ioctl, platform::kIoctlDeviceDescriptor);
  EXPECT_EQ(traffic[1].request, 0x25);

  EXPECT_EQ(t.CloseReader(), kTransportOk);
  ASSERT_EQ(t.Describe(&d), kTransportOk);
  EXPECT_EQ(d.vendorId, 0u);
  EXPECT_EQ(d.index, kClosedIndex);
  EXPECT_EQ(d.identifier[0], '\0');
  EXPECT_EQ(reader->openConnections(), 0u);
  // Closing an already closed transport is accepted and still returns kTransportOk.
  EXPECT_EQ(t.CloseReader(), kTransportOk);
}

// Both identity queries fail, yet the open succeeds. Vendor, product and identifier stay empty,
// while the index is the real 0 rather than kClosedIndex.
TEST_F(DirectTransportTest, AReaderThatAnswersNothingStillOpensWithZeroIdentity) {
  auto reader = bay.attach(0);
  reader->failIoControl(platform::kIoctlDeviceDescriptor);
  reader->failRequest(0x25);
  DirectTransport t;
  ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
  TransportDescription d;
  t.Describe(&d);
  EXPECT_EQ(d.vendorId, 0u);
  EXPECT_EQ(d.productId, 0u);
  EXPECT_EQ(d.index, 0u);
  EXPECT_EQ(std::string(d.identifier), "");
  t.CloseReader();
}

// 0x3000 is the first release counted as revision 3. Both 0x2FFF, just below it, and 0x0FFF give
// false.
TEST_F(DirectTransportTest, RevisionThreeStartsAtRelease3000) {
  for (const auto& [release, expected] : {std::pair{0x2FFF, false}, {0x3000, true}, {0x0FFF, false}}) {
    sim::SimReaderConfig config;
    config.release = static_cast<uint16_t>(release);
    bay.attach(0, config);
    DirectTransport t;
    ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
    EXPECT_EQ(t.IsRevision3(), expected) << std::hex << release;
    t.CloseReader();
  }
}

// The claim count nests. Only the step from 0 to 1 sends kIoctlClaim, and only the step from 1 to
// 0 sends kIoctlRelease. A Release at count 0 returns success and sends nothing.
TEST_F(OpenTransport, ClaimsNestAndOnlyTheOutermostReachesTheDriver) {
  EXPECT_EQ(transport.Release(), kTransportOk) << "release without a claim";
  EXPECT_TRUE(reader->traffic().empty());
  EXPECT_EQ(transport.Claim(), kTransportOk);
  EXPECT_EQ(transport.Claim(), kTransportOk);
  EXPECT_EQ(transport.claimCount(), 2);
  EXPECT_EQ(ioctlsOf(*reader), std::vector<uint32_t>{platform::kIoctlClaim});
  EXPECT_EQ(transport.Release(), kTransportOk);
  EXPECT_EQ(ioctlsOf(*reader).size(), 1u);
  EXPECT_EQ(transport.Release(), kTransportOk);
  EXPECT_EQ(ioctlsOf(*reader), (std::vector<uint32_t>{platform::kIoctlClaim, platform::kIoctlRelease}));
  EXPECT_EQ(transport.claimCount(), 0);
  EXPECT_EQ(reader->claimOwner(), 0u);
}

// CloseReader does not reset the claim count. While closed, Claim and Release return kNotOpen and
// leave the count at 1. After reopening, Claim only raises the count from 1 to 2, so no claim
// ioctl is sent.
TEST_F(OpenTransport, ClaimOnAClosedTransportIsRefusedAndTheCountSurvivesAClose) {
  ASSERT_EQ(transport.Claim(), kTransportOk);
  transport.CloseReader();
  EXPECT_EQ(transport.claimCount(), 1) << "the count survives the close";
  EXPECT_EQ(transport.Claim(), kNotOpen);
  EXPECT_EQ(transport.Release(), kNotOpen);
  EXPECT_EQ(transport.claimCount(), 1);
  ASSERT_EQ(transport.OpenReader(0, false), kTransportOk);
  reader->clearTraffic();
  EXPECT_EQ(transport.Claim(), kTransportOk);
  EXPECT_TRUE(reader->traffic().empty()) << "a reopened reader starts with the count that was left";
}

// A second transport on the same reader gets kClaimedByOther while the first holds it, and its own
// count stays 0. A failed claim ioctl gives kDriverFailed without raising the count. A failed
// release ioctl also gives kDriverFailed.
TEST_F(OpenTransport, ASecondClaimantIsBusyAndOtherClaimFailuresAreDriverFailures) {
  DirectTransport other;
  ASSERT_EQ(other.OpenReader(0, false), kTransportOk);
  ASSERT_EQ(transport.Claim(), kTransportOk);
  EXPECT_EQ(other.Claim(), kClaimedByOther);
  EXPECT_EQ(other.claimCount(), 0);
  EXPECT_EQ(transport.Release(), kTransportOk);
  EXPECT_EQ(other.Claim(), kTransportOk);
  EXPECT_EQ(other.Release(), kTransportOk);
  reader->failIoControl(platform::kIoctlClaim);
  EXPECT_EQ(transport.Claim(), kDriverFailed);
  EXPECT_EQ(transport.claimCount(), 0);
  ASSERT_EQ(transport.Claim(), kTransportOk);
  reader->failIoControl(platform::kIoctlRelease);
  EXPECT_EQ(transport.Release(), kDriverFailed);
  other.CloseReader();
}

// Control transfers on a closed transport report success without touching the reader. Image reads
// behave differently: they fail with kDriverFailed when closed.
TEST_F(OpenTransport, ControlTransferOnAClosedTransportSendsNothingAndSucceeds) {
  transport.CloseReader();
  reader->clearTraffic();
  EXPECT_EQ(transport.ApplySettings(), kTransportOk);
  uint8_t flag = 0;
  EXPECT_EQ(transport.ReadFingerContact(&flag), kTransportOk);
  EXPECT_TRUE(reader->traffic().empty());
}

// A raised flag is seen once, as 1, and the next poll reads 0 again. A driver failure on the flag
// ioctl gives kDriverFailed.
TEST_F(OpenTransport, ResetFlagIsReportedOnceAndAMissingOutputStillAsks) {
  uint8_t flag = 7;
  ASSERT_EQ(transport.PollResetFlag(&flag), kTransportOk);
  EXPECT_EQ(flag, 0);
  reader->raiseResetFlag();
  // With no output pointer the call still returns kNotOpen, but only after the flag ioctl has been
  // sent.
  EXPECT_EQ(transport.PollResetFlag(nullptr), kNotOpen);
  EXPECT_EQ(ioctlsOf(*reader).back(), platform::kIoctlResetFlag) << "the driver call is made before the output check";
  reader->raiseResetFlag();
  ASSERT_EQ(transport.PollResetFlag(&flag), kTransportOk);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(transport.PollResetFlag(&flag), kTransportOk);
  EXPECT_EQ(flag, 0);
  reader->failIoControl(platform::kIoctlResetFlag);
  EXPECT_EQ(transport.PollResetFlag(&flag), kDriverFailed);
}

// raiseResetFlag(n) makes the reader answer the working-state query as not ready n times. The
// transport queries, sleeps 100 ms and queries again, for at most kReadyLimitMs. n not-ready
// answers therefore cost n × 100 ms and n + 1 queries. The wait never passes 10000 ms or 101
// queries.
TEST_F(OpenTransport, WaitUntilReadyPollsEveryHundredMillisecondsUpToItsBound) {
  static_assert(kReadyLimitMs == 10000);
  struct Case {
    uint32_t notReadyPolls;
    int32_t result;
    uint32_t elapsedMs;
    std::size_t queries;
  };
  // Take {3, kTransportOk, 300, 4}: three not-ready answers are each followed by a 100 ms sleep,
  // and the fourth query finds the reader ready. With 101 not-ready answers, the 101st query at
  // 10000 ms is still not ready, so the wait fails with no further query.
  const Case cases[] = {
      {0, kTransportOk, 0, 1},
      {3, kTransportOk, 300, 4},
      {100, kTransportOk, 10000, 101},          // ready at the last query of the bound
      {101, kDriverFailed, 10000, 101},         // still not working when the bound has passed
      {UINT32_MAX, kDriverFailed, 10000, 101},  // a reader that never comes back
  };
  for (const Case& c : cases) {
    reader->clearTraffic();
    reader->raiseResetFlag(c.notReadyPolls);
    // The difference is taken in uint32_t, so it stays correct even if the tick count wraps
    // between the two reads.
    const uint32_t start = platform::tickCount();
    EXPECT_EQ(transport.WaitUntilReady(), c.result) << c.notReadyPolls;
    EXPECT_EQ(platform::tickCount() - start, c.elapsedMs) << c.notReadyPolls;
    EXPECT_EQ(ioctlsOf(*reader), std::vector<uint32_t>(c.queries, sim::ioctl::kWorkingStateQuery)) << c.notReadyPolls;
  }
  // A failing query ends the wait with kDriverFailed rather than counting as not ready.
  reader->failIoControl(sim::ioctl::kWorkingStateQuery);
  EXPECT_EQ(transport.WaitUntilReady(), kDriverFailed);
}

// --- Image reads ---------------------------------------------------------------------------

class ImageRead : public TransportFixture {
 protected:
  // SetBlockSize takes its argument by pointer, so the local copy is passed.
  void setBlock(uint32_t size) { transport.SetBlockSize(&size); }
  // Keeps only bulk-read lengths, dropping the start and finish control requests that bracket
  // every read.
  std::vector<uint32_t> bulkLengths() const {
    std::vector<uint32_t> out;
    for (const auto& r : reader->traffic()) {
      if (r.ioctl == platform::kIoctlBulkRead) out.push_back(r.length);
    }
    return out;
  }
  // Filled with 0xEE so bytes the read never writes can be told apart from zeros the reader sends.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(200000, 0xEE);
};

// The size is rounded up to a multiple of 512, then read in chunks of at most the block size. 1
// becomes 512. 10000 becomes 10240, read as 4096 + 4096 + 2048. 0 makes no bulk read at all. Every
// read is still bracketed by request 0x01 and request 0x02.
TEST_F(ImageRead, ReadsWholeBlocksOf512InChunksOfTheBlockSize) {
  const struct {
    int32_t size;
    uint32_t block;
    std::vector<uint32_t> reads;
  } cases[] = {
      {1, 76800, {512}},
      {25600, 76800, {25600}},
      {10000, 4096, {4096, 4096, 2048}},
      {0, 4096, {}},
  };
  for (const auto& c : cases) {
    setBlock(c.block);
    reader->clearTraffic();
    EXPECT_EQ(transport.ReadImage(buffer.data(), c.size, false), kTransportOk) << c.size;
    EXPECT_EQ(bulkLengths(), c.reads) << c.size;
    const auto reqs = requestsOf(*reader);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs.front(), (Req{0, 0x01, 0, 0, 0}));
    EXPECT_EQ(reqs.back(), (Req{0, 0x02, 0, 0, 0}));
  }
}

// Passing true for the variant starts the read with request 0x03 instead of 0x01. The 1000-byte
// frame is rounded to 1024 bytes, and the reader pads bytes 1000 to 1023 with zeros.
TEST_F(ImageRead, TheFrameLandsInTheBufferAndTheVariantUsesRequest3) {
  reader->setFrameSource([](const sim::SimReader&, bool variant) {
    std::vector<uint8_t> frame(1000);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 3 + (variant ? 1 : 0));
    return frame;
  });
  setBlock(300);
  reader->setBulkReadLimit(77);  // short reads just take more calls
  ASSERT_EQ(transport.ReadImage(buffer.data(), 1000, true), kTransportOk);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(buffer[i], static_cast<uint8_t>(i * 3 + 1)) << i;
  EXPECT_EQ(buffer[1000], 0) << "past the frame the reader sends zeros up to the 512-byte block";
  EXPECT_EQ(buffer[1024], 0xEE) << "nothing is written past the rounded size";
  EXPECT_EQ(requestsOf(*reader).front().request, 0x03);
  // At 77 bytes per call, 13 calls give 1001 bytes and the fourteenth takes the remaining 23.
  EXPECT_EQ(bulkLengths().size(), 14u);  // 1024 bytes at 77 per call
}

// The reader's 130 ms frame time shows up as exactly 130 ms on the platform clock.
TEST_F(ImageRead, FrameTimeIsSpentOnThePlatformClock) {
  setBlock(4096);
  reader->setFrameTimeMs(130);
  const uint32_t start = platform::tickCount();
  ASSERT_EQ(transport.ReadImage(buffer.data(), 4096, false), kTransportOk);
  EXPECT_EQ(platform::tickCount() - start, 130u);
}

// A zero block size fails with kRequestFailed before any bulk read, yet the finishing request 0x02
// is still sent. A bulk read that returns zero bytes stops the loop after one call, fails the same
// way and leaves no image read active on the reader.
TEST_F(ImageRead, NeverLoopsForeverOnZeroBytesOrAZeroBlockSize) {
  setBlock(0);
  EXPECT_EQ(transport.ReadImage(buffer.data(), 4096, false), kRequestFailed);
  EXPECT_TRUE(bulkLengths().empty());
  EXPECT_EQ(requestsOf(*reader).back().request, 0x02) << "the read is still finished";

  setBlock(4096);
  reader->clearTraffic();
  reader->setZeroByteBulkReads(true);
  EXPECT_EQ(transport.ReadImage(buffer.data(), 8192, false), kRequestFailed);
  EXPECT_EQ(bulkLengths().size(), 1u);
  EXPECT_EQ(requestsOf(*reader).back().request, 0x02);
  EXPECT_FALSE(reader->imageReadActive());
}

// A null buffer or a negative size gives kNotOpen before any traffic. A failed start gives
// kRequestFailed with no bulk read. A failed bulk read only ends the loop; the result comes from
// the finishing request. A closed transport gives kDriverFailed.
TEST_F(ImageRead, FailuresOfEachStep) {
  setBlock(4096);
  EXPECT_EQ(transport.ReadImage(nullptr, 10, false), kNotOpen);
  EXPECT_EQ(transport.ReadImage(buffer.data(), -1, false), kNotOpen);
  EXPECT_TRUE(reader->traffic().empty());

  reader->failRequest(0x01);
  EXPECT_EQ(transport.ReadImage(buffer.data(), 8192, false), kRequestFailed);
  EXPECT_TRUE(bulkLengths().empty()) << "no bulk read after a failed start";

  // A failing bulk read ends the loop; the finishing request decides.
  reader->clearTraffic();
  reader->failIoControl(platform::kIoctlBulkRead);
  EXPECT_EQ(transport.ReadImage(buffer.data(), 8192, false), kTransportOk);
  EXPECT_EQ(bulkLengths().size(), 1u);

  reader->failRequest(0x02);
  EXPECT_EQ(transport.ReadImage(buffer.data(), 8192, false), kRequestFailed);

  transport.CloseReader();
  EXPECT_EQ(transport.ReadImage(buffer.data(), 8192, false), kDriverFailed);
}

// --- Memory cache --------------------------------------------------------------------------

class MemoryCache : public SimFixture {
 protected:
  // The cache lives under the fixture folder at common/<identifier>_memory.bin.
  std::string cacheFile(const std::string& name) const { return folder.file("common/" + name + "_memory.bin"); }
  // Counts every control request the reader recorded, which here are only the memory reads.
  std::size_t memoryRequests(const sim::SimReader& r) const { return requestsOf(r).size(); }
};

// The first load reads 5000 bytes from the reader in two requests and writes them to the cache
// file. The second load is served from that file with no request at all.
TEST_F(MemoryCache, ReadsTheReaderOnceThenTheFile) {
  auto reader = bay.attach(0);
  DirectTransport t;
  ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
  reader->clearTraffic();
  std::vector<uint8_t> a(5000);
  ASSERT_EQ(t.LoadCachedMemory(a.data(), 5000), kTransportOk);
  EXPECT_EQ(memoryRequests(*reader), 2u);
  EXPECT_EQ(a, reader->memory(0, 5000));
  const auto file = platform::readWholeFile(cacheFile(sim::simReaderIdentifier(0)));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, a);

  reader->clearTraffic();
  std::vector<uint8_t> b(5000);
  ASSERT_EQ(t.LoadCachedMemory(b.data(), 5000), kTransportOk);
  EXPECT_EQ(memoryRequests(*reader), 0u) << "a cache file that exists is used";
  EXPECT_EQ(b, a);
  t.CloseReader();
}

// A 5-byte cache file is shorter than the 100 bytes asked for, so it is ignored. Memory is read
// from the reader and the file is rewritten at full length.
TEST_F(MemoryCache, AShortCacheFileIsNotUsedAndIsRewritten) {
  auto reader = bay.attach(0);
  std::filesystem::create_directories(folder.file("common"));
  const std::string path = cacheFile(sim::simReaderIdentifier(0));
  ASSERT_TRUE(platform::writeFileAtomically(path, "short", 5));
  DirectTransport t;
  ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
  std::vector<uint8_t> a(100);
  ASSERT_EQ(t.LoadCachedMemory(a.data(), 100), kTransportOk);
  EXPECT_EQ(a, reader->memory(0, 100));
  EXPECT_EQ(platform::readWholeFile(path)->size(), 100u);
  t.CloseReader();
}

// Each '.' and '/' of "../../x" becomes '_', giving "______x". The file therefore stays inside
// common/, and nothing else appears in the folder.
TEST_F(MemoryCache, TheIdentifierCannotSteerThePath) {
  sim::SimReaderConfig config;
  config.identifier = "../../x";
  bay.attach(0, config);
  DirectTransport t;
  ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
  std::vector<uint8_t> a(16);
  ASSERT_EQ(t.LoadCachedMemory(a.data(), 16), kTransportOk);
  EXPECT_TRUE(std::filesystem::exists(cacheFile("______x")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "only common/ was created";
  t.CloseReader();
}

// A failing memory request gives kDriverFailed and writes no cache file. A null buffer is refused
// with kNotOpen.
TEST_F(MemoryCache, AReaderThatCannotBeReadGivesTwoAndNoFile) {
  auto reader = bay.attach(0);
  DirectTransport t;
  ASSERT_EQ(t.OpenReader(0, false), kTransportOk);
  reader->failRequest(0x09);
  std::vector<uint8_t> a(16);
  EXPECT_EQ(t.LoadCachedMemory(a.data(), 16), kDriverFailed);
  EXPECT_FALSE(std::filesystem::exists(cacheFile(sim::simReaderIdentifier(0))));
  EXPECT_EQ(t.LoadCachedMemory(nullptr, 16), kNotOpen);
  t.CloseReader();
}

}  // namespace
}  // namespace ridgekit::transport
