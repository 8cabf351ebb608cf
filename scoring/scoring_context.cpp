#include "scoring/scoring_context.h"

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/image_file.h"
#include "ridgekit/imagefile.h"
#include "ridgekit/scoring.h"
#include "scoring/enhance.h"
#include "scoring/features.h"
#include "scoring/fingerprint_presence.h"

namespace ridgekit::scoring {
namespace {

// The one context of the process; nullptr until initScoring.
std::unique_ptr<ScoringContext>& contextRef() {
  static std::unique_ptr<ScoringContext> context;
  return context;
}

void releaseModels(ScoringContext& context) {
  model::releaseMlpModel(context.mlp);
  model::releaseSvmScorer(context.svm);
  context.limits.reset();
  context.header.reset();
}

// Rows or columns are accepted from 1 up, within the limits compared as
// unsigned 32-bit numbers (a negative size is then huge and refused).
bool sideAccepted(int32_t side, uint32_t lo, uint32_t hi) {
  const auto u = static_cast<uint32_t>(side);
  return side >= 1 && u >= lo && u <= hi;
}

}  // namespace

void initScoring() {
  auto& context = contextRef();
  if (context) return;
  context.reset(new (std::nothrow) ScoringContext());
  if (!context) base::raiseError(base::kOutOfMemory);
}

void releaseScoring() {
  auto& context = contextRef();
  if (!context) return;
  releaseModels(*context);
  context.reset();
}

const ScoringContext* scoringContext() { return contextRef().get(); }

int32_t loadModelFile(const std::string& name) {
  auto& context = contextRef();
  if (!context) {
    // Nothing to load into.
    return base::raiseError(base::kNoScoringContext);
  }
  releaseModels(*context);
  if (base::currentError() != 0) return base::currentError();
  model::ModelFileContents contents;
  model::ModelSections want;
  want.samples = false;
  if (model::loadModelFileContents(name, want, contents)) {
    context->header = std::move(contents.header);
    context->limits = std::move(contents.limits);
    context->mlp = std::move(contents.mlp);
    context->svm = std::move(contents.svm);
  }
  return base::currentError();
}

bool imageFeatures(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t* values) {
  try {
    // One work image of the input's size; the enhancement fills every pixel.
    std::unique_ptr<uint8_t[]> work(new uint8_t[static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)]);
    enhanceImage(pixels, work.get(), rows, cols);
    if (base::currentError() != 0) return false;
    computeFeatures(pixels, work.get(), values, rows, cols);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
  }
  return base::currentError() == 0;
}

int32_t computeScore(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t selector) {
  const ScoringContext* context = scoringContext();
  if (context == nullptr) {
    base::raiseError(base::kNoScoringContext);
    return -1;
  }
  if (pixels == nullptr) {
    base::raiseError(base::kBadArgument, kPixelsArgument);
    return -1;
  }
  // Without limits no image size is vouched for, so nothing is scored.
  if (!context->limits) {
    base::raiseError(base::kNoModel, "model file with size limits");
    return -1;
  }
  if (!sideAccepted(rows, context->limits->minRows, context->limits->maxRows)) {
    base::raiseError(base::kBadArgument, kRowsArgument);
    return -1;
  }
  if (!sideAccepted(cols, context->limits->minCols, context->limits->maxCols)) {
    base::raiseError(base::kBadArgument, kColumnsArgument);
    return -1;
  }
  if (selector != kSelectMlp && selector != kSelectSvm) {
    base::raiseError(base::kModelSelector, "");
    return -1;
  }
  // The model is checked before the image work, so a missing one costs nothing.
  if (selector == kSelectMlp && !context->mlp) {
    base::raiseError(base::kNoModel, "MLP model");
    return -1;
  }
  if (selector == kSelectSvm && !context->svm) {
    base::raiseError(base::kNoModel, "SVM scorer");
    return -1;
  }
  int32_t result = -1;
  try {
    model::FeatureTable table;
    table.features = model::kFeatureCount;
    table.samples = 1;
    table.values.assign(model::kFeatureCount, 0);
    // The same enhancement and features as imageFeatures, with the trace
    // kept: an image without a fingerprint is refused before any model sees it.
    std::unique_ptr<uint8_t[]> work(new uint8_t[static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)]);
    EnhanceTrace trace;
    enhanceImage(pixels, work.get(), rows, cols, &trace);
    if (base::currentError() != 0) return -1;
    if (const char* missing = missingFingerprint(measurePresence(trace, work.get(), rows, cols))) {
      base::raiseError(base::kNoFingerprint, missing);
      return -1;
    }
    computeFeatures(pixels, work.get(), table.values.data(), rows, cols);
    if (base::currentError() != 0) return -1;
    if (selector == kSelectMlp) {
      mlpScore(table, *context->mlp, &result);
    } else {
      svmScore(table, *context->svm, &result);
    }
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
  }
  return base::currentError() != 0 ? -1 : result;
}

int32_t scoreImage(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t selector) {
  if (base::currentError() != 0) return -1;
  return computeScore(pixels, rows, cols, selector);
}

int32_t scoreImageFile(const std::string& name, int32_t selector) {
  if (base::currentError() != 0) return -1;
  // A size the loaded limits refuse is refused from the file's header, before
  // any pixel is decoded (a small file may inflate to a huge image).
  const ScoringContext* context = scoringContext();
  if (context != nullptr && context->limits) {
    int32_t rows = -1;
    int32_t cols = -1;
    if (!imagefile::readImageSize(name, rows, cols)) return -1;
    if (!sideAccepted(rows, context->limits->minRows, context->limits->maxRows)) {
      base::raiseError(base::kBadArgument, kRowsArgument);
      return -1;
    }
    if (!sideAccepted(cols, context->limits->minCols, context->limits->maxCols)) {
      base::raiseError(base::kBadArgument, kColumnsArgument);
      return -1;
    }
  }
  // Scored as the picture it shows: a grey palette that is not the identity
  // is applied (the index bytes would be another picture).
  imagefile::GreyImage image;
  try {
    if (!imagefile::loadGreyImage(name, image, imagefile::PaletteUse::kGreyLevels)) return -1;
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);  // nothing throws through the C interface
    return -1;
  }
  return computeScore(image.pixels.data(), image.rows, image.cols, selector);
}

}  // namespace ridgekit::scoring

namespace base = ridgekit::base;
namespace scoring = ridgekit::scoring;

extern "C" {

RIDGEKIT_API void RIDGEKIT_CALL initScoring(void) { scoring::initScoring(); }

RIDGEKIT_API void RIDGEKIT_CALL releaseScoring(void) { scoring::releaseScoring(); }

RIDGEKIT_API int32_t RIDGEKIT_CALL loadModelFile(const char* name) {
  if (name == nullptr) {
    return base::raiseError(base::kBadArgument, "model file name (none given)");
  }
  return scoring::loadModelFile(name);
}

RIDGEKIT_API int32_t RIDGEKIT_CALL scoreImage(const uint8_t* pixels, int32_t rows, int32_t columns, int32_t selector) {
  return scoring::scoreImage(pixels, rows, columns, selector);
}

RIDGEKIT_API int32_t RIDGEKIT_CALL scoreImageFile(const char* name, int32_t selector) {
  if (base::currentError() != 0) return -1;
  if (name == nullptr) {
    base::raiseError(base::kBadArgument, "image file name (none given)");
    return -1;
  }
  return scoring::scoreImageFile(name, selector);
}

}  // extern "C"
