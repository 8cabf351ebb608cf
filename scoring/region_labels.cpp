/*
 * Finds the 4-connected regions of non-zero cells in a row-major byte map. labelRegionCells does
 * one raster pass with a union-find forest, joining the left and upper neighbours' labels, then
 * replaces every label with its root. labelRegions and keepLargestRegion both start from those
 * root labels: the first writes them back as bytes, renumbering when they exceed 255, and the
 * second keeps one region. Every allocation failure raises code 3 and returns before the map is
 * written.
 */
#include "scoring/region_labels.h"

#include <cstddef>
#include <new>

#include "base/error_registry.h"

namespace ridgekit::scoring {
namespace {

// Two passes: the first walks up to the root, the second points every entry on that path straight
// at the root, so later lookups are shorter.
int32_t findRoot(std::vector<int32_t>& parent, int32_t label) {
  int32_t root = label;
  while (parent[static_cast<std::size_t>(root)] != root) root = parent[static_cast<std::size_t>(root)];
  while (parent[static_cast<std::size_t>(label)] != root) {
    const int32_t next = parent[static_cast<std::size_t>(label)];
    parent[static_cast<std::size_t>(label)] = root;
    label = next;
  }
  return root;
}

}  // namespace

bool labelRegionCells(const uint8_t* map, int32_t mapRows, int32_t mapCols, std::vector<int32_t>& labels) {
  const std::size_t cells = static_cast<std::size_t>(mapRows) * static_cast<std::size_t>(mapCols);
  std::vector<int32_t> parent;
  std::vector<int32_t> rank;
  try {
    labels.assign(cells, 0);
    // Labels start at 1, so the arrays need one entry more than there are cells.
    parent.assign(cells + 1, 0);
    rank.assign(cells + 1, 0);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
  // Provisional labels are handed out from 1 upward and never reused, so next - 1 can reach the
  // number of non-zero cells.
  int32_t next = 1;
  for (int32_t i = 0; i < mapRows; ++i) {
    for (int32_t j = 0; j < mapCols; ++j) {
      const std::size_t at =
          static_cast<std::size_t>(i) * static_cast<std::size_t>(mapCols) + static_cast<std::size_t>(j);
      if (map[at] == 0) continue;
      const int32_t left = j > 0 && map[at - 1] != 0 ? labels[at - 1] : 0;
      const int32_t up = i > 0 && map[at - static_cast<std::size_t>(mapCols)] != 0
                             ? labels[at - static_cast<std::size_t>(mapCols)]
                             : 0;
      if (left == 0 && up == 0) {
        parent[static_cast<std::size_t>(next)] = next;
        rank[static_cast<std::size_t>(next)] = 0;
        labels[at] = next++;
        continue;
      }
      if (left == 0 || up == 0) {
        labels[at] = left != 0 ? left : up;
        continue;
      }
      // The cell's label may be either neighbour's, because the final pass resolves it to the
      // shared root anyway.
      labels[at] = left < up ? left : up;
      if (left == up) continue;
      // Union by rank: the root of lower rank goes under the other; on equal ranks the left root
      // goes under the up root, whose rank then grows.
      const int32_t rootUp = findRoot(parent, up);
      const int32_t rootLeft = findRoot(parent, left);
      if (rank[static_cast<std::size_t>(rootUp)] < rank[static_cast<std::size_t>(rootLeft)]) {
        parent[static_cast<std::size_t>(rootUp)] = rootLeft;
      } else {
        parent[static_cast<std::size_t>(rootLeft)] = rootUp;
        if (rank[static_cast<std::size_t>(rootUp)] == rank[static_cast<std::size_t>(rootLeft)])
          ++rank[static_cast<std::size_t>(rootUp)];
      }
    }
  }
  // After this pass, labels of one region are equal but not consecutive; they are root values, up
  // to the count of provisional labels.
  for (int32_t& label : labels) {
    if (label != 0) label = findRoot(parent, label);
  }
  return true;
}

void labelRegions(uint8_t* map, int32_t mapRows, int32_t mapCols) {
  std::vector<int32_t> labels;
  if (!labelRegionCells(map, mapRows, mapCols, labels)) return;
  int32_t highest = 0;
  for (const int32_t label : labels) highest = label > highest ? label : highest;
  if (highest > 255) {
    // Renumber the roots in increasing order; the 255th and later share 255.
    std::vector<int32_t> renumbered;
    try {
      renumbered.assign(static_cast<std::size_t>(highest) + 1, 0);
    } catch (const std::bad_alloc&) {
      base::raiseError(base::kOutOfMemory);
      return;
    }
    // Marks which root values occur; renumbered is indexed by root value.
    for (const int32_t label : labels) renumbered[static_cast<std::size_t>(label)] = label != 0 ? 1 : 0;
    int32_t count = 0;
    for (int32_t& slot : renumbered) {
      // Roots 3, 300 and 700 become 1, 2 and 3; the 256th root and later ones all get 255.
      if (slot != 0) slot = count < 255 ? ++count : 255;
    }
    for (int32_t& label : labels) label = renumbered[static_cast<std::size_t>(label)];
  }
  for (std::size_t i = 0; i < labels.size(); ++i) map[i] = static_cast<uint8_t>(labels[i]);
}

void keepLargestRegion(uint8_t* map, int32_t mapRows, int32_t mapCols) {
  std::vector<int32_t> labels;
  if (!labelRegionCells(map, mapRows, mapCols, labels)) return;
  int32_t highest = 0;
  for (const int32_t label : labels) highest = label > highest ? label : highest;
  std::vector<int64_t> counts;
  try {
    counts.assign(static_cast<std::size_t>(highest) + 1, 0);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  for (const int32_t label : labels) {
    if (label != 0) ++counts[static_cast<std::size_t>(label)];
  }
  // counts[0] stays 0, so the strict comparison keeps the lowest label on ties, and a map with no
  // regions leaves winner at 0, matching every cell.
  int32_t winner = 0;
  for (int32_t label = 1; label <= highest; ++label) {
    if (counts[static_cast<std::size_t>(label)] > counts[static_cast<std::size_t>(winner)]) winner = label;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) map[i] = labels[i] == winner ? 1 : 0;
}

}  // namespace ridgekit::scoring
