#include "scoring/skeleton.h"

#include <array>
#include <cstddef>
#include <new>
#include <vector>

#include "scoring/block_grid.h"

namespace ridgekit::scoring {
namespace {

// Oriented-filter output at or above this is the bright class.
constexpr uint8_t kBrightFrom = 128;

// Neighbour n0..n7 = E, NE, N, NW, W, SW, S, SE as bits 0..7 of a code.
constexpr bool has(uint32_t code, int k) { return ((code >> (k & 7)) & 1u) != 0; }

// Guo-Hall deletion test of one sub-iteration for a neighbourhood code.
constexpr bool deletable(uint32_t n, bool second) {
  int c = 0;
  int n1 = 0;
  int n2 = 0;
  for (int k = 0; k < 8; k += 2) {
    if (!has(n, k) && (has(n, k + 1) || has(n, k + 2))) ++c;
    if (has(n, k) || has(n, k + 1)) ++n1;
    if (has(n, k + 1) || has(n, k + 2)) ++n2;
  }
  if (c != 1 || n1 < 2 || n2 < 2 || (n1 > 3 && n2 > 3)) return false;
  constexpr int kE = 0, kNE = 1, kN = 2, kNW = 3, kW = 4, kSW = 5, kS = 6, kSE = 7;
  if (!second) return !has(n, kE) || (!has(n, kN) && !has(n, kNE) && has(n, kSE));
  return !has(n, kW) || (!has(n, kS) && !has(n, kSW) && has(n, kNW));
}

constexpr std::array<std::array<bool, 256>, 2> buildDeletionTables() {
  std::array<std::array<bool, 256>, 2> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    t[0][n] = deletable(n, false);
    t[1][n] = deletable(n, true);
  }
  return t;
}

constexpr std::array<std::array<bool, 256>, 2> kDeletable = buildDeletionTables();

inline uint32_t neighbourCode(const uint8_t* p, std::ptrdiff_t stride, uint8_t bit) {
  const uint8_t* up = p - stride;
  const uint8_t* down = p + stride;
  return static_cast<uint32_t>((p[1] & bit) != 0) | (static_cast<uint32_t>((up[1] & bit) != 0) << 1) |
         (static_cast<uint32_t>((up[0] & bit) != 0) << 2) | (static_cast<uint32_t>((up[-1] & bit) != 0) << 3) |
         (static_cast<uint32_t>((p[-1] & bit) != 0) << 4) | (static_cast<uint32_t>((down[-1] & bit) != 0) << 5) |
         (static_cast<uint32_t>((down[0] & bit) != 0) << 6) | (static_cast<uint32_t>((down[1] & bit) != 0) << 7);
}

// The pixels each sub-iteration must test: a pixel whose neighbourhood did
// not change since its last test under a sub-iteration's rule gives the same
// answer again, so only pixels next to a removed one are queued again.
// A pixel is in todo[s] exactly when bit s of its dirty flag is set; the
// frame's outermost pixels are never tested, so their flags stay set and
// they are never queued.
struct ThinState {
  std::vector<uint8_t> dirty;
  std::vector<int32_t> todo[2];
  std::vector<int32_t> testing;
  std::vector<int32_t> marked;
};

// One sub-iteration: marks, then removes the marked pixels. True when any was marked.
bool thinPass(uint8_t* image, int32_t cols, uint8_t bit, int sub, ThinState& st) {
  const auto& table = kDeletable[static_cast<std::size_t>(sub)];
  const auto dirtyBit = static_cast<uint8_t>(1u << sub);
  st.testing.swap(st.todo[sub]);
  st.todo[sub].clear();
  st.marked.clear();
  for (const int32_t at : st.testing) {
    uint8_t& d = st.dirty[static_cast<std::size_t>(at)];
    d = static_cast<uint8_t>(d & ~dirtyBit);
    if ((image[at] & bit) != 0 && table[neighbourCode(image + at, cols, bit)]) st.marked.push_back(at);
  }
  if (st.marked.empty()) return false;
  // The mark is applied after the whole sub-iteration (every test above saw
  // the values from before it); marked pixels lose the bit and the mark.
  const auto clear = static_cast<uint8_t>(~(kScratchMark | bit));
  for (const int32_t at : st.marked) image[at] = static_cast<uint8_t>(image[at] & clear);
  for (const int32_t at : st.marked) {
    for (const int32_t off : {-cols - 1, -cols, -cols + 1, -1, 1, cols - 1, cols, cols + 1}) {
      const int32_t n = at + off;
      if ((image[n] & bit) == 0) continue;
      uint8_t& d = st.dirty[static_cast<std::size_t>(n)];
      if ((d & 1u) == 0) st.todo[0].push_back(n);
      if ((d & 2u) == 0) st.todo[1].push_back(n);
      d = 3;
    }
  }
  return true;
}

// Whole-image passes, without any work list: marks, then removes.
void thinWholeImage(uint8_t* image, int32_t rows, int32_t cols, uint8_t bit) {
  const auto clear = static_cast<uint8_t>(~(kScratchMark | bit));
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t sub = 0; sub < 2; ++sub) {
      bool marked = false;
      for (int32_t y = 1; y < rows - 1; ++y) {
        uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
        for (int32_t x = 1; x < cols - 1; ++x) {
          if ((row[x] & bit) != 0 && kDeletable[sub][neighbourCode(row + x, cols, bit)]) {
            row[x] |= kScratchMark;
            marked = true;
          }
        }
      }
      if (!marked) continue;
      changed = true;
      for (int32_t y = 1; y < rows - 1; ++y) {
        uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
        for (int32_t x = 1; x < cols - 1; ++x) {
          if ((row[x] & kScratchMark) != 0) row[x] &= clear;
        }
      }
    }
  }
}

}  // namespace

void markClasses(uint8_t* image, int32_t rows, int32_t cols, const uint8_t* omap, int32_t blockCols) {
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
    const uint8_t* orow = omap + static_cast<std::ptrdiff_t>(BlockGrid::blockOf(y)) * blockCols;
    for (int32_t x = 0; x < cols; ++x) {
      if (y == 0 || x == 0 || y == rows - 1 || x == cols - 1 || orow[BlockGrid::blockOf(x)] == 0) {
        row[x] = 0;
      } else {
        row[x] = row[x] >= kBrightFrom ? kBrightSkeleton | kBrightClass : kDarkSkeleton | kDarkClass;
      }
    }
  }
}

void thinClass(uint8_t* image, int32_t rows, int32_t cols, uint8_t bit) {
  if (rows < 3 || cols < 3) return;
  ThinState st;
  try {
    const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    // Each list holds a pixel carrying the bit at most once: with room for
    // all of them reserved, the passes never allocate.
    std::size_t carrying = 0;
    for (std::size_t i = 0; i < total; ++i) carrying += (image[i] & bit) != 0 ? 1 : 0;
    st.dirty.assign(total, 0);
    for (int32_t x = 0; x < cols; ++x) {
      st.dirty[static_cast<std::size_t>(x)] = 3;
      st.dirty[total - 1 - static_cast<std::size_t>(x)] = 3;
    }
    for (int32_t y = 1; y < rows - 1; ++y) {
      st.dirty[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols)] = 3;
      st.dirty[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(cols) - 1] = 3;
    }
    for (std::vector<int32_t>* list : {&st.todo[0], &st.todo[1], &st.testing, &st.marked}) list->reserve(carrying);
    for (int32_t y = 1; y < rows - 1; ++y) {
      const uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
      for (int32_t x = 1; x < cols - 1; ++x) {
        // A pixel whose four edge neighbours all carry the bit has C = 0 and
        // cannot go until a neighbour does (which queues it for a test then).
        if ((row[x] & bit) == 0 || (row[x - 1] & row[x + 1] & row[x - cols] & row[x + cols] & bit) != 0) continue;
        st.todo[0].push_back(y * cols + x);
        st.todo[1].push_back(y * cols + x);
        st.dirty[static_cast<std::size_t>(y * cols + x)] = 3;
      }
    }
  } catch (const std::bad_alloc&) {
    // Without room for the work lists, fall back to whole-image passes.
    thinWholeImage(image, rows, cols, bit);
    return;
  }
  bool changed = true;
  while (changed) {
    const bool first = thinPass(image, cols, bit, 0, st);
    const bool second = thinPass(image, cols, bit, 1, st);
    changed = first || second;
  }
}

void cutJunctions(uint8_t* image, int32_t rows, int32_t cols, uint8_t bit) {
  if (rows < 3 || cols < 3) return;
  for (int32_t y = 1; y < rows - 1; ++y) {
    uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
    for (int32_t x = 1; x < cols - 1; ++x) {
      if ((row[x] & bit) == 0) continue;
      const uint32_t code = neighbourCode(row + x, cols, bit);
      if (__builtin_popcount(code) > 2) row[x] &= static_cast<uint8_t>(~bit);
    }
  }
}

}  // namespace ridgekit::scoring
