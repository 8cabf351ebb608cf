// 4-connected region labelling of block maps.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

// Labels the non-zero cells of `map` into `labels` (one 32-bit label per
// cell, 0 for zero cells): two raster passes with union by rank and path
// compression; every cell ends with the root of its provisional label.
// Returns false (code 3 raised) when memory runs out.
bool labelRegionCells(const uint8_t* map, int32_t mapRows, int32_t mapCols, std::vector<int32_t>& labels);

// Labels the non-zero cells of a byte map in place. Labels are the roots of
// the provisional labels as long as they fit a byte. A map that needs more
// than 255 provisional labels is not corrupted: its regions are renumbered
// 1, 2, ... in the order of their roots, and regions beyond the 255th are
// merged into label 255. Raises code 3 when memory runs out.
void labelRegions(uint8_t* map, int32_t mapRows, int32_t mapCols);

// Keeps only the largest region (the lowest label on ties) as 1, all else 0.
// A map without any non-zero cell becomes all 1. Raises code 3 when memory
// runs out (the map is then left unchanged).
void keepLargestRegion(uint8_t* map, int32_t mapRows, int32_t mapCols);

}  // namespace ridgekit::scoring
