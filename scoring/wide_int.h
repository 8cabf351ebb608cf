#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// A signed 128-bit integer in two's complement, for compilers without a native
// one (32-bit targets). Sums, products and quotients wrap and truncate exactly
// like the native type, so fixed-point results are identical on every target.
class Int128 {
 public:
  constexpr Int128() = default;
  constexpr Int128(int64_t v)  // NOLINT: converts implicitly, like the native type
      : lo_(static_cast<uint64_t>(v)), hi_(v < 0 ? ~uint64_t{0} : 0) {}

  constexpr explicit operator int64_t() const { return static_cast<int64_t>(lo_); }
  constexpr bool negative() const { return (hi_ >> 63) != 0; }

  friend constexpr Int128 operator+(Int128 a, Int128 b) {
    Int128 r;
    r.lo_ = a.lo_ + b.lo_;
    r.hi_ = a.hi_ + b.hi_ + (r.lo_ < a.lo_ ? 1 : 0);
    return r;
  }
  constexpr Int128& operator+=(Int128 b) { return *this = *this + b; }
  friend constexpr Int128 operator-(Int128 a) {
    Int128 r;
    r.lo_ = ~a.lo_ + 1;
    r.hi_ = ~a.hi_ + (r.lo_ == 0 ? 1 : 0);
    return r;
  }
  friend constexpr Int128 operator-(Int128 a, Int128 b) { return a + (-b); }
  // Modulo 2^128, the same for signed and unsigned operands.
  friend constexpr Int128 operator*(Int128 a, Int128 b) {
    Int128 r = mulWide(a.lo_, b.lo_);
    r.hi_ += a.lo_ * b.hi_ + a.hi_ * b.lo_;
    return r;
  }
  // Truncates toward zero.
  friend constexpr Int128 operator/(Int128 a, Int128 b) {
    const bool neg = a.negative() != b.negative();
    const Int128 q = divUnsigned(a.negative() ? -a : a, b.negative() ? -b : b);
    return neg ? -q : q;
  }
  friend constexpr bool operator==(Int128 a, Int128 b) { return a.lo_ == b.lo_ && a.hi_ == b.hi_; }
  friend constexpr bool operator<(Int128 a, Int128 b) {
    const auto ah = static_cast<int64_t>(a.hi_);
    const auto bh = static_cast<int64_t>(b.hi_);
    return ah != bh ? ah < bh : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(Int128 a, Int128 b) { return b < a; }

  constexpr uint64_t low() const { return lo_; }
  constexpr uint64_t high() const { return hi_; }

 private:
  static constexpr Int128 mulWide(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    Int128 r;
    r.lo_ = (middle << 32) | (p00 & 0xFFFFFFFFu);
    r.hi_ = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return r;
  }
  // Both operands taken as unsigned; a zero divisor gives zero (callers never divide by zero).
  static constexpr Int128 divUnsigned(Int128 n, Int128 d) {
    Int128 q, rem;
    if (d.lo_ == 0 && d.hi_ == 0) return q;
    for (int bit = 127; bit >= 0; --bit) {
      rem.hi_ = (rem.hi_ << 1) | (rem.lo_ >> 63);
      rem.lo_ = (rem.lo_ << 1) | ((bit >= 64 ? n.hi_ >> (bit - 64) : n.lo_ >> bit) & 1);
      const bool fits = rem.hi_ > d.hi_ || (rem.hi_ == d.hi_ && rem.lo_ >= d.lo_);
      if (fits) {
        rem = rem - d;
        if (bit >= 64) {
          q.hi_ |= uint64_t{1} << (bit - 64);
        } else {
          q.lo_ |= uint64_t{1} << bit;
        }
      }
    }
    return q;
  }

  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

}  // namespace ridgekit::scoring
