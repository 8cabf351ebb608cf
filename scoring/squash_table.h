// A unit's 8-bit output as a function of its squash input, looked up.
#pragma once

#include <cstdint>

namespace ridgekit::scoring {

// The squash saturates from |s| = 13653 on, well inside the table.
inline constexpr int64_t kSquashTableHalf = 16384;

// Output(s) (0..255) for every squash input s in [-kSquashTableHalf,
// kSquashTableHalf), computed at compile time by the formula itself, which
// a per-pixel 64-bit division made the bulk of a filter's work; outside that
// range the formula is used.
template <int32_t (*Output)(int64_t)>
class SquashOutputTable {
 public:
  static constexpr int32_t at(int64_t s) {
    if (s >= -kSquashTableHalf && s < kSquashTableHalf) return kValues.value[s + kSquashTableHalf];
    return Output(s);
  }

  // Whether at() gives the formula's value for every s in the table and
  // for `beyond` values past each end (for a static_assert).
  static constexpr bool matchesFormula(int64_t beyond) {
    for (int64_t s = -kSquashTableHalf - beyond; s < kSquashTableHalf + beyond; ++s) {
      if (at(s) != Output(s)) return false;
    }
    return true;
  }

 private:
  struct Values {
    uint8_t value[2 * kSquashTableHalf];
  };
  static constexpr Values build() {
    Values t{};
    for (int64_t s = -kSquashTableHalf; s < kSquashTableHalf; ++s) {
      t.value[s + kSquashTableHalf] = static_cast<uint8_t>(Output(s));
    }
    return t;
  }
  static constexpr Values kValues = build();
};

}  // namespace ridgekit::scoring
