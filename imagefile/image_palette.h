// The palette of an 8-bit palette image (BMP or PNG). The readers hand out
// the index bytes, as they always have; a caller that wants the picture maps
// them through the palette (image_file.h does so for scoring when the
// palette is grey).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ridgekit::imagefile {

struct ImagePalette {
  std::vector<std::array<uint8_t, 3>> entries;  // red, green, blue of index 0, 1, ...
};

// The grey level of every index, when each entry is grey (red = green =
// blue) and at least one differs from its own index: then the index bytes are
// not the picture. False for no palette, the identity, or a colour palette
// (whose pixels are then taken as index bytes, as before). An index beyond
// the palette keeps its own value.
bool greyPaletteMap(const ImagePalette& palette, std::array<uint8_t, 256>& map);

}  // namespace ridgekit::imagefile
