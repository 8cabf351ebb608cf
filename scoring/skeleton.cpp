#include "scoring/skeleton.h"

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "scoring/block_grid.h"
#include "scoring/byte_words.h"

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
// Each list holds a pixel carrying the bit at most once, so a buffer with
// room for all of them (and one slot more, written past the end when an
// entry is not kept) never overflows; entries are appended by index.
struct WorkList {
  std::unique_ptr<int32_t[]> at;  // left uninitialised: only entries below size are read
  std::size_t size = 0;
};

struct ThinState {
  std::vector<uint8_t> dirty;
  WorkList todo[2];
  WorkList testing;
  WorkList marked;
};

// One sub-iteration: marks, then removes the marked pixels. True when any was marked.
bool thinPass(uint8_t* image, int32_t cols, uint8_t bit, int sub, ThinState& st) {
  const auto& table = kDeletable[static_cast<std::size_t>(sub)];
  const auto keep = static_cast<uint8_t>(~(1u << sub));
  std::swap(st.testing, st.todo[sub]);
  st.todo[sub].size = 0;
  uint8_t* dirty = st.dirty.data();
  int32_t* marked = st.marked.at.get();
  std::size_t markedCount = 0;
  const int32_t* testing = st.testing.at.get();
  const std::size_t testCount = st.testing.size;
  for (std::size_t i = 0; i < testCount; ++i) {
    const int32_t at = testing[i];
    dirty[at] &= keep;
    marked[markedCount] = at;
    const bool carries = (image[at] & bit) != 0;
    const bool deletable = table[neighbourCode(image + at, cols, bit)];
    markedCount += (carries && deletable) ? 1u : 0u;
  }
  if (markedCount == 0) return false;
  // The mark is applied after the whole sub-iteration (every test above saw
  // the values from before it); marked pixels lose the bit and the mark.
  const auto clear = static_cast<uint8_t>(~(kScratchMark | bit));
  for (std::size_t i = 0; i < markedCount; ++i) image[marked[i]] = static_cast<uint8_t>(image[marked[i]] & clear);
  int32_t* todo0 = st.todo[0].at.get();
  int32_t* todo1 = st.todo[1].at.get();
  std::size_t count0 = st.todo[0].size;
  std::size_t count1 = st.todo[1].size;
  const int32_t offsets[8] = {-cols - 1, -cols, -cols + 1, -1, 1, cols - 1, cols, cols + 1};
  for (std::size_t i = 0; i < markedCount; ++i) {
    const int32_t at = marked[i];
#pragma GCC unroll 8
    for (const int32_t off : offsets) {
      const int32_t n = at + off;
      if ((image[n] & bit) == 0) continue;
      const uint8_t d = dirty[n];
      todo0[count0] = n;
      count0 += (d & 1u) == 0 ? 1u : 0u;
      todo1[count1] = n;
      count1 += (d & 2u) == 0 ? 1u : 0u;
      dirty[n] = 3;
    }
  }
  st.todo[0].size = count0;
  st.todo[1].size = count1;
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
  if (cols <= 0) return;
  const auto clearRow = [cols](uint8_t* row) {
    for (int32_t x = 0; x < cols; ++x) row[x] = 0;
  };
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
    if (y == 0 || y == rows - 1) {
      clearRow(row);
      continue;
    }
    const uint8_t* orow = omap + static_cast<std::ptrdiff_t>(BlockGrid::blockOf(y)) * blockCols;
    // One block's run of the row at a time: it is all background or all classed.
    for (int32_t x0 = 0; x0 < cols; x0 += kBlockSize) {
      const int32_t x1 = x0 + kBlockSize < cols ? x0 + kBlockSize : cols;
      if (orow[BlockGrid::blockOf(x0)] == 0) {
        for (int32_t x = x0; x < x1; ++x) row[x] = 0;
      } else {
        for (int32_t x = x0; x < x1; ++x) {
          row[x] = row[x] >= kBrightFrom ? kBrightSkeleton | kBrightClass : kDarkSkeleton | kDarkClass;
        }
      }
    }
    row[0] = 0;
    row[cols - 1] = 0;
  }
}

void thinClass(uint8_t* image, int32_t rows, int32_t cols, uint8_t bit) {
  if (rows < 3 || cols < 3) return;
  ThinState st;
  try {
    const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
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
    for (WorkList* list : {&st.todo[0], &st.todo[1], &st.testing, &st.marked})
      list->at = std::make_unique_for_overwrite<int32_t[]>(carrying + 1);
    // Pixels to test first: those carrying the bit whose four edge
    // neighbours do not all carry it (one that is surrounded has C = 0 and
    // cannot go until a neighbour does, which queues it for a test then).
    uint8_t* dirty = st.dirty.data();
    for (int32_t y = 1; y < rows - 1; ++y) {
      const uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * cols;
      uint8_t* drow = dirty + static_cast<std::ptrdiff_t>(y) * cols;
      for (int32_t x = 1; x < cols - 1; ++x) {
        const auto edge = static_cast<uint8_t>(row[x] & ~(row[x - 1] & row[x + 1] & row[x - cols] & row[x + cols]));
        drow[x] = (edge & bit) != 0 ? 3 : 0;
      }
    }
    int32_t* todo0 = st.todo[0].at.get();
    int32_t* todo1 = st.todo[1].at.get();
    std::size_t count = 0;
    for (int32_t y = 1; y < rows - 1; ++y) {
      const uint8_t* drow = dirty + static_cast<std::ptrdiff_t>(y) * cols;
      for (int32_t x = 1; x < cols - 1; ++x) {
        todo0[count] = y * cols + x;
        todo1[count] = y * cols + x;
        count += drow[x] != 0 ? 1u : 0u;
      }
    }
    st.todo[0].size = count;
    st.todo[1].size = count;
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
      // Eight pixels at a time while none carries the bit.
      while (x + 8 <= cols - 1 && !anyOfEightHas(row + x, bit)) x += 8;
      if (x >= cols - 1) break;
      if ((row[x] & bit) == 0) continue;
      uint32_t code = neighbourCode(row + x, cols, bit);
      // More than two neighbours: bits left after the lowest two are cleared
      // (a popcount is a library call on processors without the instruction).
      code &= code - 1;
      code &= code - 1;
      if (code != 0) row[x] &= static_cast<uint8_t>(~bit);
    }
  }
}

}  // namespace ridgekit::scoring
