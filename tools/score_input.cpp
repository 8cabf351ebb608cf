/*
 * Reads only the header's size, checks it against the loaded model at `dpi`, and decodes the
 * pixels only if both steps succeed; && stops at the first failure.
 */
#include "tools/score_input.h"

#include "imagefile/image_file.h"
#include "scoring/resolution_scoring.h"

namespace ridgekit::tools {

bool loadImageToScore(const std::string& path, int32_t dpi, imagefile::GreyImage& image) {
  int32_t rows = 0;
  int32_t columns = 0;
  return imagefile::readImageSize(path, rows, columns) && scoring::checkSizeForLoadedModel(rows, columns, dpi) &&
         imagefile::loadGreyImage(path, image, imagefile::PaletteUse::kGreyLevels);
}

}  // namespace ridgekit::tools
