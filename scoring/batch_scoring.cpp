/*
 * Scores, or extracts features from, a list of image files on several threads. Each file's result,
 * or its error text, goes to an optional sink with its index, and the return value is the number
 * of files whose result carries an error. Error text comes from the calling thread's pending
 * error, which failureText takes and clears.
 */
#include "scoring/batch_scoring.h"

#include "base/error_registry.h"
#include "base/ordered_work.h"
#include "base/text_routines.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"

namespace ridgekit::scoring {
namespace {

// The pending error of this thread as "name: reason" (the name left out when
// the reason already holds it); clears it.
std::string failureText(const std::string& path) {
  std::string why = base::takeErrorMessage(&base::displayName);
  if (why.empty()) why = "failed for an unknown reason";
  const std::string shown = base::displayName(path);
  // Example: for path dir/a.png shown as a.png, a reason of bad header becomes a.png: bad header,
  // while a reason already containing a.png is kept as it is.
  return why.find(shown) == std::string::npos ? shown + ": " + why : why;
}

}  // namespace

std::size_t scoreImageFiles(const std::vector<std::string>& paths, int32_t dpi, int32_t selector, int32_t threads,
                            const ScoreSink& sink) {
  std::size_t failed = 0;
  const auto work = [&](std::size_t i) {
    ImageScore result;
    imagefile::GreyImage image;
    // The header first: a size the model cannot take is refused before decoding.
    int32_t rows = 0;
    int32_t columns = 0;
    // The steps short-circuit: header size, then the loaded model's size and resolution check,
    // then the full decode. Any failure skips scoring.
    if (imagefile::readImageSize(paths[i], rows, columns) && checkSizeForLoadedModel(rows, columns, dpi) &&
        imagefile::loadGreyImage(paths[i], image, imagefile::PaletteUse::kGreyLevels)) {
      result.score = scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, dpi, selector);
    }
    // Error text is attached only when the score is negative, and that error text is what the
    // failure count below checks.
    if (result.score < 0) result.error = failureText(paths[i]);
    return result;
  };
  base::runInOrder<ImageScore>(paths.size(), threads, work, [&](std::size_t i, const ImageScore& result) {
    // Failures are counted where results are delivered. An empty sink still gets its failures
    // counted.
    if (!result.error.empty()) ++failed;
    if (sink) sink(i, result);
  });
  return failed;
}

std::size_t imageFileFeatures(const std::vector<std::string>& paths, int32_t dpi, int32_t threads,
                              const FeatureSink& sink) {
  std::size_t failed = 0;
  const auto work = [&](std::size_t i) {
    ImageFeatures result;
    imagefile::GreyImage read;
    imagefile::GreyImage image;
    // Unlike scoring, there is no size check before decoding. The image is loaded, resampled for
    // feature extraction, and its features are written into result.values, stopping at the first
    // failing step.
    const bool ok =
        imagefile::loadGreyImage(paths[i], read, imagefile::PaletteUse::kGreyLevels) &&
        resampleForFeatures(read.pixels.data(), read.rows, read.cols, dpi, image.pixels, image.rows, image.cols) &&
        imageFeatures(image.pixels.data(), image.rows, image.cols, result.values.data());
    if (!ok) result.error = failureText(paths[i]);
    return result;
  };
  base::runInOrder<ImageFeatures>(paths.size(), threads, work, [&](std::size_t i, const ImageFeatures& result) {
    if (!result.error.empty()) ++failed;
    if (sink) sink(i, result);
  });
  return failed;
}

}  // namespace ridgekit::scoring
