// Byte order of the library's files and records, and bounded reading and
// writing of byte buffers in it.
//
// Every file and record the library reads or writes (model files, BMP files,
// calibration and detector records) stores integers little-endian and doubles
// as the little-endian bytes of their IEEE 754 form, whatever the host. The
// loads and stores below assemble values byte by byte, so they need no
// alignment and give the same bytes on every machine. ByteReader and
// ByteWriter walk a buffer with them and never step outside it: a read or
// write that does not fit does nothing and reports failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace ridgekit::base {

inline uint16_t loadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t loadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t loadLe64(const uint8_t* p) {
  return static_cast<uint64_t>(loadLe32(p)) | (static_cast<uint64_t>(loadLe32(p + 4)) << 32);
}

inline int32_t loadLeI32(const uint8_t* p) { return static_cast<int32_t>(loadLe32(p)); }

inline double loadLeF64(const uint8_t* p) {
  const uint64_t bits = loadLe64(p);
  double v = 0.0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void storeLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void storeLe32(uint8_t* p, uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void storeLe64(uint8_t* p, uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void storeLeF64(uint8_t* p, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  storeLe64(p, bits);
}

// Reads little-endian values from a buffer it does not own, front to back. A
// read that would pass the end reads nothing, leaves its output and the
// position as they were, and returns false.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  std::size_t size() const { return size_; }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return size_ - position_; }

  // Moves to `offset`, which may be the end itself; false beyond it.
  bool seek(std::size_t offset);
  bool skip(std::size_t count);
  // True when `count` records of `recordSize` bytes each remain (no overflow
  // for any count and size).
  bool canRead(uint64_t count, uint64_t recordSize) const;

  bool bytes(void* out, std::size_t count);
  bool u8(uint8_t& v);
  bool u16(uint16_t& v);
  bool u32(uint32_t& v);
  bool i32(int32_t& v);
  bool u64(uint64_t& v);
  bool f64(double& v);
  // `count` signed 32-bit values into `out` (resized to count); false, with
  // `out` untouched, when they do not all remain. May throw std::bad_alloc.
  bool i32s(std::vector<int32_t>& out, std::size_t count);

 private:
  // Points `at` to the next `count` bytes and steps over them; false when
  // they do not all remain.
  bool take(std::size_t count, const uint8_t*& at);

  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Writes little-endian values, either into a fixed buffer, never past its end,
// or appended to a growing vector. A write that does not fit writes nothing,
// returns false and marks the writer failed (ok() stays false).
class ByteWriter {
 public:
  // Writes into `buffer` from its start.
  explicit ByteWriter(std::span<uint8_t> buffer) : fixed_(buffer) {}
  // Appends to `out`; growing it may throw std::bad_alloc.
  explicit ByteWriter(std::vector<uint8_t>& out) : grow_(&out), position_(out.size()) {}

  // Bytes written so far (for a vector: its size).
  std::size_t position() const { return position_; }
  bool ok() const { return ok_; }

  bool bytes(const void* data, std::size_t count);
  bool zeros(std::size_t count);
  bool u8(uint8_t v) { return bytes(&v, 1); }
  bool u16(uint16_t v);
  bool u32(uint32_t v);
  bool i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  bool u64(uint64_t v);
  bool f64(double v);

  // Overwrites bytes already written (a field filled in once known); false
  // when they are not all within what was written.
  bool putBytesAt(std::size_t offset, const void* data, std::size_t count);
  bool putU32At(std::size_t offset, uint32_t v);
  bool putI32At(std::size_t offset, int32_t v) { return putU32At(offset, static_cast<uint32_t>(v)); }

 private:
  // Points `at` to room for the next `count` bytes and steps over it; false
  // when they do not fit.
  bool claim(std::size_t count, uint8_t*& at);

  std::span<uint8_t> fixed_;
  std::vector<uint8_t>* grow_ = nullptr;
  std::size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace ridgekit::base
