/*
 * Implements the bounded cursors declared alongside. Every ByteReader read goes through take,
 * which checks the remaining bytes before it moves the position, so a read that does not fit
 * leaves the position and the output as they were. Every ByteWriter write goes through claim: with
 * a vector it resizes the vector and always succeeds unless resizing throws, and with a fixed span
 * it refuses what does not fit and clears ok. putBytesAt and putU32At patch bytes already written
 * without moving the position.
 */
#include "base/byte_order.h"

namespace ridgekit::base {

bool ByteReader::seek(std::size_t offset) {
  if (offset > size_) return false;
  position_ = offset;
  return true;
}

bool ByteReader::skip(std::size_t count) {
  const uint8_t* at = nullptr;
  return take(count, at);
}

// Dividing the remaining bytes instead of multiplying count by recordSize keeps huge values from
// wrapping; e.g. 10 bytes left and recordSize 4 give 10 / 4 = 2, so count 2 passes and count 3
// fails.
bool ByteReader::canRead(uint64_t count, uint64_t recordSize) const {
  return recordSize == 0 || count <= remaining() / recordSize;
}

bool ByteReader::take(std::size_t count, const uint8_t*& at) {
  // Comparing with remaining() rather than position_ + count means a huge count cannot wrap past
  // the check.
  if (count > remaining()) return false;
  at = data_ + position_;
  position_ += count;
  return true;
}

bool ByteReader::bytes(void* out, std::size_t count) {
  const uint8_t* at = nullptr;
  if (!take(count, at)) return false;
  // The copy is skipped for zero bytes, because the pointers may then be null.
  if (count != 0) std::memcpy(out, at, count);
  return true;
}

bool ByteReader::u8(uint8_t& v) {
  const uint8_t* at = nullptr;
  if (!take(1, at)) return false;
  v = at[0];
  return true;
}

bool ByteReader::u16(uint16_t& v) {
  const uint8_t* at = nullptr;
  if (!take(2, at)) return false;
  v = loadLe16(at);
  return true;
}

bool ByteReader::u32(uint32_t& v) {
  const uint8_t* at = nullptr;
  if (!take(4, at)) return false;
  v = loadLe32(at);
  return true;
}

bool ByteReader::i32(int32_t& v) {
  const uint8_t* at = nullptr;
  if (!take(4, at)) return false;
  v = loadLeI32(at);
  return true;
}

bool ByteReader::u64(uint64_t& v) {
  const uint8_t* at = nullptr;
  if (!take(8, at)) return false;
  v = loadLe64(at);
  return true;
}

bool ByteReader::f64(double& v) {
  const uint8_t* at = nullptr;
  if (!take(8, at)) return false;
  v = loadLeF64(at);
  return true;
}

bool ByteReader::i32s(std::vector<int32_t>& out, std::size_t count) {
  // The check comes before resize so that `out` stays untouched on failure, and passing it for
  // 4-byte records guarantees that 4 * count fits in the remaining bytes.
  if (!canRead(count, 4)) return false;
  out.resize(count);
  const uint8_t* at = nullptr;
  (void)take(4 * count, at);  // checked above
  for (std::size_t i = 0; i < count; ++i) out[i] = loadLeI32(at + 4 * i);
  return true;
}

bool ByteWriter::claim(std::size_t count, uint8_t*& at) {
  if (grow_ != nullptr) {
    // In vector mode the position always equals the vector's size after each append.
    grow_->resize(grow_->size() + count);
    position_ = grow_->size();
    at = grow_->data() + (position_ - count);
    return true;
  }
  // position_ never passes the span's size, so this subtraction cannot underflow.
  if (count > fixed_.size() - position_) {
    ok_ = false;
    return false;
  }
  at = fixed_.data() + position_;
  position_ += count;
  return true;
}

bool ByteWriter::bytes(const void* data, std::size_t count) {
  uint8_t* at = nullptr;
  if (!claim(count, at)) return false;
  if (count != 0) std::memcpy(at, data, count);
  return true;
}

bool ByteWriter::zeros(std::size_t count) {
  uint8_t* at = nullptr;
  if (!claim(count, at)) return false;
  if (count != 0) std::memset(at, 0, count);
  return true;
}

bool ByteWriter::u16(uint16_t v) {
  uint8_t* at = nullptr;
  if (!claim(2, at)) return false;
  storeLe16(at, v);
  return true;
}

bool ByteWriter::u32(uint32_t v) {
  uint8_t* at = nullptr;
  if (!claim(4, at)) return false;
  storeLe32(at, v);
  return true;
}

bool ByteWriter::u64(uint64_t v) {
  uint8_t* at = nullptr;
  if (!claim(8, at)) return false;
  storeLe64(at, v);
  return true;
}

bool ByteWriter::f64(double v) {
  uint8_t* at = nullptr;
  if (!claim(8, at)) return false;
  storeLeF64(at, v);
  return true;
}

bool ByteWriter::putBytesAt(std::size_t offset, const void* data, std::size_t count) {
  // Two comparisons instead of offset + count keep a large count from wrapping; e.g. position 10,
  // offset 8 and count 4 give 4 > 2, so the write is refused.
  if (offset > position_ || count > position_ - offset) {
    ok_ = false;
    return false;
  }
  // The vector's data pointer is taken here because appending may have moved its storage since the
  // bytes were written.
  uint8_t* start = grow_ != nullptr ? grow_->data() : fixed_.data();
  if (count != 0) std::memcpy(start + offset, data, count);
  return true;
}

bool ByteWriter::putU32At(std::size_t offset, uint32_t v) {
  uint8_t bytes[4];
  storeLe32(bytes, v);
  return putBytesAt(offset, bytes, sizeof bytes);
}

}  // namespace ridgekit::base
