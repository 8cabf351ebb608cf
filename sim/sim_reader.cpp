/*
 * Simulates the reader behind a device node for tests. connect hands out SimConnection objects
 * with increasing ids; their I/O control calls and working-state queries forward to the reader,
 * and their destruction drops that connection's claim and pending reset. call checks detachment
 * and scripted or random faults, then dispatches on the I/O control code, passing vendor requests
 * on to control, which dispatches on the request byte. Starting an image read fetches a frame that
 * bulk reads then drain through a cursor. All state sits behind one recursive mutex, and every
 * call, failed or not, is appended to the traffic record.
 */
#include "sim/sim_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/clock.h"
#include "platform/last_error.h"

namespace ridgekit::sim {

// One open of the simulated node; a claim it holds ends with it, as the driver's does.
class SimConnection : public platform::DeviceNodeConnection {
 public:
  // Each connection keeps the reader alive through a shared pointer, so the destructor's
  // disconnect always has a reader to reach.
  SimConnection(std::shared_ptr<SimReader> reader, uint64_t id) : reader_(std::move(reader)), id_(id) {}
  ~SimConnection() override { reader_->disconnect(id_); }
  SimConnection(const SimConnection&) = delete;
  SimConnection& operator=(const SimConnection&) = delete;
  bool ioControl(uint32_t code, const void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                 uint32_t* bytesReturned) override {
    return reader_->call(id_, code, input, inputSize, output, outputSize, bytesReturned);
  }
  bool queryWorkingState(bool* working) override { return reader_->queryWorkingState(id_, working); }

 private:
  std::shared_ptr<SimReader> reader_;
  uint64_t id_;
};

namespace {

// Vendor request header as call parses it: byte 0 direction, byte 4 request code, bytes 6-7 value
// and 8-9 index, both low byte first.
constexpr uint32_t kHeaderSize = 10;
constexpr uint32_t kDescriptorSize = 18;
// The identifier travels as 15 two-byte units, so identifier requests carry exactly 30 bytes.
constexpr uint32_t kIdentifierUnits = 15;

// Records the error for the platform's last-error query and returns false, so a branch can fail in
// one statement.
bool fail(uint32_t error) {
  platform::setLastError(error);
  return false;
}

}  // namespace

SimReader::SimReader(SimReaderConfig config)
    : config_(std::move(config)), memory_(kMemorySize), registers_(256 * 256, 0) {
  // Copies at most 15 characters; the rest of identifier_ stays zero from its value
  // initialisation, so a shorter identifier is zero-padded.
  for (std::size_t i = 0; i < identifier_.size() && i < config_.identifier.size(); ++i) {
    identifier_[i] = config_.identifier[i];
  }
  // A recognisable pattern, different at every 4096-byte boundary, so misplaced chunks show.
  for (uint32_t a = 0; a < kMemorySize; ++a) memory_[a] = static_cast<uint8_t>((a * 7u) ^ (a >> 8) ^ (a >> 13));
}

// --- Scripting -------------------------------------------------------------------------------

void SimReader::placeFinger() {
  std::lock_guard lock(mutex_);
  finger_ = true;
}
void SimReader::liftFinger() {
  std::lock_guard lock(mutex_);
  finger_ = false;
}
void SimReader::setContactByte(std::optional<uint8_t> byte) {
  std::lock_guard lock(mutex_);
  contactByte_ = byte;
}
void SimReader::failRequest(uint8_t requestCode, uint32_t nth, uint32_t count) {
  std::lock_guard lock(mutex_);
  // nth becomes a skip count: nth 1 skips none, nth 3 lets two matching calls pass, and nth 0 acts
  // as 1.
  faults_.push_back({true, requestCode, nth > 0 ? nth - 1 : 0, count});
}
void SimReader::failIoControl(uint32_t code, uint32_t nth, uint32_t count) {
  std::lock_guard lock(mutex_);
  faults_.push_back({false, code, nth > 0 ? nth - 1 : 0, count});
}
void SimReader::setRandomFaults(uint32_t seed, uint32_t perMille) {
  std::lock_guard lock(mutex_);
  randomState_ = seed;
  // Seed 0 turns random faults off whatever perMille is.
  randomPerMille_ = seed == 0 ? 0 : perMille;
}
void SimReader::setBulkReadLimit(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  bulkLimit_ = bytes;
}
void SimReader::setZeroByteBulkReads(bool on) {
  std::lock_guard lock(mutex_);
  zeroByteReads_ = on;
}
void SimReader::setRegisterCheck(std::function<bool(uint8_t page, uint8_t reg)> check) {
  std::lock_guard lock(mutex_);
  registerCheck_ = std::move(check);
}
void SimReader::raiseResetFlag(uint32_t notReadyPolls) {
  std::lock_guard lock(mutex_);
  // Only connections open now get the flag; one opened later reads 0.
  resetPending_ = connections_;
  notReadyPolls_ = notReadyPolls;
}
void SimReader::setFrameSource(SimFrameSource source) {
  std::lock_guard lock(mutex_);
  frameSource_ = std::move(source);
}
void SimReader::setFrameTimeMs(uint32_t ms) {
  std::lock_guard lock(mutex_);
  frameTimeMs_ = ms;
  // Clearing the function makes the fixed time apply again.
  frameTimeSource_ = nullptr;
}
void SimReader::setFrameTimeSource(SimFrameTimeSource source) {
  std::lock_guard lock(mutex_);
  frameTimeSource_ = std::move(source);
}
void SimReader::setQueryByte(uint8_t value) {
  std::lock_guard lock(mutex_);
  config_.queryByte = value;
}
void SimReader::writeMemory(uint32_t address, const void* data, uint32_t size) {
  std::lock_guard lock(mutex_);
  // Subtracting rather than adding keeps address plus size from wrapping; a write out of range is
  // dropped without notice.
  if (address > kMemorySize || size > kMemorySize - address) return;
  std::memcpy(memory_.data() + address, data, size);
}
void SimReader::setDetached(bool detached) {
  std::lock_guard lock(mutex_);
  detached_ = detached;
}
void SimReader::clearTraffic() {
  std::lock_guard lock(mutex_);
  traffic_.clear();
}

// --- Observation -----------------------------------------------------------------------------

SimReaderConfig SimReader::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}
std::string SimReader::identifier() const {
  std::lock_guard lock(mutex_);
  // identifier_ need not end in a zero byte, so strnlen stops at 15 characters.
  return std::string(identifier_.data(), strnlen(identifier_.data(), identifier_.size()));
}
std::vector<SimRecord> SimReader::traffic() const {
  std::lock_guard lock(mutex_);
  return traffic_;
}
std::vector<SimRecord> SimReader::controlTraffic() const {
  std::lock_guard lock(mutex_);
  std::vector<SimRecord> out;
  for (const SimRecord& r : traffic_) {
    if (r.ioctl == ioctl::kControl) out.push_back(r);
  }
  return out;
}
std::vector<uint8_t> SimReader::memory(uint32_t address, uint32_t size) const {
  std::lock_guard lock(mutex_);
  if (address > kMemorySize || size > kMemorySize - address) return {};
  const auto first = memory_.begin() + static_cast<std::ptrdiff_t>(address);
  return {first, first + static_cast<std::ptrdiff_t>(size)};
}
uint8_t SimReader::registerValue(uint8_t page, uint8_t reg) const {
  std::lock_guard lock(mutex_);
  // Pages lie one after another: page 2 register 0x10 is entry 2 * 256 + 16 = 528.
  return registers_[page * 256u + reg];
}
uint8_t SimReader::currentPage() const {
  std::lock_guard lock(mutex_);
  return page_;
}
uint32_t SimReader::exposure() const {
  std::lock_guard lock(mutex_);
  // Page 0 only: register 0x03 = 0x21 and 0x04 = 0x10 give (0x21 & 0x1F) << 8 | 0x10 = 0x110, or
  // 272.
  return (registers_[0x03] & 0x1Fu) << 8 | registers_[0x04];
}
uint8_t SimReader::gain() const {
  std::lock_guard lock(mutex_);
  return registers_[0xB0];
}
bool SimReader::fingerPresent() const {
  std::lock_guard lock(mutex_);
  return finger_;
}
bool SimReader::sensorSwitch() const {
  std::lock_guard lock(mutex_);
  return sensorSwitch_;
}
bool SimReader::switchB() const {
  std::lock_guard lock(mutex_);
  return switchB_;
}
uint32_t SimReader::parameter() const {
  std::lock_guard lock(mutex_);
  return parameter_;
}
uint16_t SimReader::command192() const {
  std::lock_guard lock(mutex_);
  return command192_;
}
uint32_t SimReader::command20Count() const {
  std::lock_guard lock(mutex_);
  return command20Count_;
}
uint32_t SimReader::applyCount() const {
  std::lock_guard lock(mutex_);
  return applyCount_;
}
bool SimReader::imageReadActive() const {
  std::lock_guard lock(mutex_);
  return imageActive_;
}
uint64_t SimReader::claimOwner() const {
  std::lock_guard lock(mutex_);
  return claimOwner_;
}
uint32_t SimReader::openConnections() const {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(connections_.size());
}

// --- The node --------------------------------------------------------------------------------

std::shared_ptr<platform::DeviceNodeConnection> SimReader::connect() {
  std::lock_guard lock(mutex_);
  if (detached_) {
    platform::setLastError(platform::kErrorFileNotFound);
    return nullptr;
  }
  // Ids start at 1 and are never reused, which lets 0 in claimOwner_ mean no owner.
  const uint64_t id = nextConnection_++;
  connections_.push_back(id);
  // shared_from_this requires the reader to be owned by a std::shared_ptr already; otherwise it
  // throws std::bad_weak_ptr.
  return std::make_shared<SimConnection>(shared_from_this(), id);
}

void SimReader::disconnect(uint64_t connection) {
  std::lock_guard lock(mutex_);
  std::erase(connections_, connection);
  std::erase(resetPending_, connection);
  if (claimOwner_ == connection) claimOwner_ = 0;
}

// Callers hold mutex_; record itself does not lock.
void SimReader::record(SimRecord rec) { traffic_.push_back(std::move(rec)); }

bool SimReader::faultDue(bool isRequest, uint32_t code) {
  // Scripted rules are scanned in the order added. Each matching rule still skipping uses up one
  // skip and the scan goes on, so one call can count down several rules; the first matching rule
  // with no skip left fires, loses one of its count and is removed at zero.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->isRequest != isRequest || it->code != code) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    if (--it->count == 0) faults_.erase(it);
    return true;
  }
  // The random draw happens only when no scripted rule fired, and each draw advances the
  // generator: with perMille 50 a call fails when the drawn value mod 1000 is below 50.
  if (randomPerMille_ > 0) {
    randomState_ = randomState_ * 1664525u + 1013904223u;  // a plain LCG: the same faults on every machine
    return (randomState_ >> 16) % 1000u < randomPerMille_;
  }
  return false;
}

bool SimReader::queryWorkingState(uint64_t connection, bool* working) {
  std::lock_guard lock(mutex_);
  SimRecord rec;
  rec.connection = connection;
  rec.ioctl = ioctl::kWorkingStateQuery;
  // The query is recorded in traffic under kWorkingStateQuery, whether it fails or not.
  if (detached_) {
    record(rec);
    return fail(platform::kErrorDeviceNotConnected);
  }
  if (faultDue(false, ioctl::kWorkingStateQuery)) {
    record(rec);
    return fail(platform::kErrorGeneralFailure);
  }
  // A failing query leaves notReadyPolls_ untouched; only successful polls count down, so
  // raiseResetFlag(2) gives not working, not working, then working.
  if (notReadyPolls_ > 0) {
    --notReadyPolls_;
    *working = false;
  } else {
    *working = true;
  }
  rec.ok = true;
  record(rec);
  return true;
}

bool SimReader::call(uint64_t connection, uint32_t code, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t* returned) {
  // The frame time is decided under the lock but slept after it, so scripting and observation
  // calls are not held up during the exposure.
  uint32_t sleepFor = 0;
  bool ok = false;
  {
    std::lock_guard lock(mutex_);
    SimRecord rec;
    rec.connection = connection;
    rec.ioctl = code;
    auto* out = static_cast<uint8_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    *returned = 0;
    // General failure is also what a refused bulk read (no image read active, or input not 4
    // bytes) reports.
    uint32_t error = platform::kErrorGeneralFailure;

    // For a write request (direction 0) the host's data sits in the output buffer, so it is copied
    // into the record before dispatch; read data is copied once filled.
    if (code == ioctl::kControl && in != nullptr && inputSize >= kHeaderSize) {
      rec.direction = in[0];
      rec.request = in[4];
      rec.value = static_cast<uint16_t>(in[6] | in[7] << 8);
      rec.index = static_cast<uint16_t>(in[8] | in[9] << 8);
      rec.length = outputSize;
      if (rec.direction == 0 && out != nullptr) rec.data.assign(out, out + outputSize);
    }
    if (code == ioctl::kBulkRead) rec.length = outputSize;

    const bool isControl = code == ioctl::kControl && inputSize >= kHeaderSize;
    if (detached_) {
      error = platform::kErrorDeviceNotConnected;
    } else if (faultDue(false, code) || (isControl && faultDue(true, rec.request))) {
      error = platform::kErrorGeneralFailure;
    } else {
      switch (code) {
        case ioctl::kDescriptor:
          // The 18 bytes carry the configured vendor, product and release, each low byte first, at
          // offsets 8 to 13; a smaller buffer is refused.
          if (outputSize >= kDescriptorSize) {
            const uint8_t d[kDescriptorSize] = {18,
                                                1,
                                                0x00,
                                                0x02,
                                                0xFF,
                                                0xFF,
                                                0xFF,
                                                64,
                                                static_cast<uint8_t>(config_.vendorId),
                                                static_cast<uint8_t>(config_.vendorId >> 8),
                                                static_cast<uint8_t>(config_.productId),
                                                static_cast<uint8_t>(config_.productId >> 8),
                                                static_cast<uint8_t>(config_.release),
                                                static_cast<uint8_t>(config_.release >> 8),
                                                1,
                                                2,
                                                3,
                                                1};
            std::memcpy(out, d, kDescriptorSize);
            *returned = kDescriptorSize;
            ok = true;
          } else {
            error = platform::kErrorInvalidParameter;
          }
          break;
        case ioctl::kClaim:
          // Claiming is repeatable for the owner; another connection gets busy until the owner
          // releases or disconnects.
          if (claimOwner_ == 0 || claimOwner_ == connection) {
            claimOwner_ = connection;
            ok = true;
          } else {
            error = platform::kErrorBusy;
          }
          break;
        case ioctl::kRelease:
          if (claimOwner_ == connection) {
            claimOwner_ = 0;
            ok = true;
          } else {
            error = platform::kErrorNotOwner;
          }
          break;
        case ioctl::kResetFlag:
          // Each connection reads 1 once after raiseResetFlag and 0 afterwards, since reading
          // removes it from resetPending_; the word is in host byte order.
          if (outputSize >= 4) {
            const bool pending =
                std::find(resetPending_.begin(), resetPending_.end(), connection) != resetPending_.end();
            std::erase(resetPending_, connection);
            const uint32_t word = pending ? 1 : 0;
            std::memcpy(out, &word, 4);
            *returned = 4;
            ok = true;
          } else {
            error = platform::kErrorInvalidParameter;
          }
          break;
        case ioctl::kBulkRead:
          // The cursor persists across calls and bytes past the frame's end are zeros: a
          // 25600-byte frame read 4096 bytes at a time gives six full chunks, then 1024 frame
          // bytes followed by 3072 zeros.
          if (imageActive_ && inputSize == 4) {
            uint32_t n = outputSize;
            if (bulkLimit_ > 0) n = std::min(n, bulkLimit_);
            if (zeroByteReads_) n = 0;
            for (uint32_t i = 0; i < n; ++i, ++frameCursor_) {
              out[i] = frameCursor_ < frame_.size() ? frame_[frameCursor_] : 0;
            }
            *returned = n;
            ok = true;
          }
          break;
        case ioctl::kControl:
          // Only a header of exactly 10 bytes with these two bytes as shown reaches control;
          // anything else fails with invalid parameter.
          if (inputSize == kHeaderSize && in[1] == 2 && in[2] == 0) {
            ok = control(rec, in, out, outputSize);
            // A successful read reports the whole buffer as returned, whatever control wrote into
            // it.
            if (ok && rec.direction == 1) *returned = outputSize;
            if (ok && (rec.request == req::kStartRead || rec.request == req::kStartReadVariant))
              sleepFor = frameTimeSource_ ? frameTimeSource_(*this) : frameTimeMs_;
          } else {
            error = platform::kErrorInvalidParameter;
          }
          break;
        default:
          error = platform::kErrorInvalidParameter;
          break;
      }
    }
    rec.ok = ok;
    rec.returned = *returned;
    if (ok && code == ioctl::kControl && rec.direction == 1 && out != nullptr) rec.data.assign(out, out + outputSize);
    record(std::move(rec));
    // The last error is set only on failure and while the lock is still held, before any sleep.
    if (!ok) platform::setLastError(error);
  }
  // The frame's exposure takes its time on the platform clock, outside the lock.
  if (sleepFor > 0) platform::sleepMs(sleepFor);
  if (!ok) return false;
  return true;
}

bool SimReader::memoryAccess(uint32_t address, uint8_t* data, uint32_t length, bool write) {
  // A zero-length access passes the bounds check and copies nothing, so data may then be null.
  if (address > kMemorySize || length > kMemorySize - address) return false;
  if (length == 0) return true;
  if (write) {
    std::memcpy(memory_.data() + address, data, length);
  } else {
    std::memcpy(data, memory_.data() + address, length);
  }
  return true;
}

bool SimReader::control(SimRecord& rec, const uint8_t* /*header*/, uint8_t* data, uint32_t length) {
  const bool read = rec.direction == 1;
  if (rec.direction > 1) return false;
  switch (rec.request) {
    case req::kStartRead:
    case req::kStartReadVariant: {
      if (read || length != 0) return false;
      const bool variant = rec.request == req::kStartReadVariant;
      // The frame source runs under mutex_ with *this, and sources call getters such as
      // sensorSwitch that lock again, which the recursive mutex allows; without a source the frame
      // is empty and bulk reads return zeros.
      frame_ = frameSource_ ? frameSource_(*this, variant) : std::vector<uint8_t>{};
      frameCursor_ = 0;
      imageActive_ = true;
      return true;
    }
    case req::kFinishRead:
      // Ending the image read makes later bulk reads fail until another start.
      if (read || length != 0) return false;
      imageActive_ = false;
      frame_.clear();
      return true;
    case req::kApply:
      if (read || length != 0) return false;
      ++applyCount_;
      return true;
    case req::kMemoryB:
      // The address is the index offset by kMemoryWindowB; the request's direction picks read or
      // write.
      return memoryAccess(rec.index + kMemoryWindowB, data, length, !read);
    case req::kMemoryRead:
      if (!read) return false;
      // Value 1 reads at the plain index; any other value reads in window B, as kMemoryB does.
      return memoryAccess(rec.value == 1 ? rec.index : rec.index + kMemoryWindowB, data, length, false);
    case req::kParameter:
      if (read) {
        if (length < 4) return false;
        std::memcpy(data, &parameter_, 4);
        return true;
      }
      if (length != 0) return false;
      // Writes pack value into the low and index into the high half: value 0x1234 with index
      // 0x0001 gives 0x00011234.
      parameter_ = static_cast<uint32_t>(rec.value) | static_cast<uint32_t>(rec.index) << 16;
      return true;
    case req::kSensorSwitch:
      if (read || length != 0) return false;
      sensorSwitch_ = rec.value != 0;
      return true;
    case req::kSwitchB:
      if (read || length != 0) return false;
      switchB_ = rec.value != 0;
      return true;
    case req::kCommand20:
      if (read || length != 0) return false;
      ++command20Count_;
      return true;
    case req::kFingerContact: {
      if (!read || length < 1) return false;
      // An override byte wins; otherwise 0 means contact and 1 none. The buffer is zeroed, then at
      // most four status bytes are copied.
      const uint8_t status[4] = {contactByte_ ? *contactByte_ : static_cast<uint8_t>(finger_ ? 0 : 1), 0, 0, 0};
      std::memset(data, 0, length);
      std::memcpy(data, status, std::min<uint32_t>(length, 4));
      return true;
    }
    case req::kSensorRegister: {
      if (length != 1) return false;
      // The register is the index's low byte within the current page; the page select register is
      // kept in page_, not registers_, and the check applies only to writes of other registers.
      const auto reg = static_cast<uint8_t>(rec.index & 0xFF);
      if (read) {
        data[0] = reg == kPageSelect ? page_ : registers_[page_ * 256u + reg];
      } else if (reg == kPageSelect) {
        page_ = data[0];
      } else if (registerCheck_ && !registerCheck_(page_, reg)) {
        return false;
      } else {
        registers_[page_ * 256u + reg] = data[0];
      }
      return true;
    }
    case req::kIdentifier:
      // Reads send each character followed by a zero byte; writes keep every even byte and ignore
      // the odd ones.
      if (length != 2 * kIdentifierUnits) return false;
      for (uint32_t i = 0; i < kIdentifierUnits; ++i) {
        if (read) {
          data[2 * i] = static_cast<uint8_t>(identifier_[i]);
          data[2 * i + 1] = 0;
        } else {
          identifier_[i] = static_cast<char>(data[2 * i]);
        }
      }
      return true;
    case req::kQueryByte:
      if (!read || length < 1) return false;
      data[0] = config_.queryByte;
      return true;
    case req::kCommand192:
      if (read || length != 0) return false;
      command192_ = rec.value;
      return true;
    default:
      return false;
  }
}

}  // namespace ridgekit::sim
