// The C interface of model training (ridgekit/training.h).
#include <cstdint>
#include <new>

#include "base/error_registry.h"
#include "model/size_limits.h"
#include "ridgekit/training.h"
#include "scoring/model_training.h"
#include "scoring/scoring_context.h"

namespace base = ridgekit::base;
namespace model = ridgekit::model;
namespace scoring = ridgekit::scoring;

// The header's feature count must equal the library's, because trainModelFile copies samples times
// model::kFeatureCount values from the caller's buffer.
static_assert(RIDGEKIT_FEATURE_COUNT == model::kFeatureCount);

namespace {

// Far above any useful hidden layer, low enough to train in reasonable time.
constexpr int32_t kMaxHidden = 1024;

// Raises kBadArgument with the given message and returns false, so each check in optionsValid can
// report and fail in one statement.
bool refuse(const char* what) {
  base::raiseError(base::kBadArgument, what);
  return false;
}

bool optionsValid(const RidgekitTrainingOptions& o) {
  // models must set at least one of the two flags and no other bit: 0 is refused, and so is any
  // stray bit beside the MLP and SVM flags.
  if ((o.models & (RIDGEKIT_TRAIN_MLP | RIDGEKIT_TRAIN_SVM)) == 0 ||
      (o.models & ~(RIDGEKIT_TRAIN_MLP | RIDGEKIT_TRAIN_SVM)) != 0) {
    return refuse("training options (models must name the MLP, the SVM or both)");
  }
  if (o.hidden < 0 || o.hidden > kMaxHidden) return refuse("training options (hidden must be 0 to 1024)");
  // Each size range must start at 1 or more and must not be reversed; a minimum equal to its
  // maximum is allowed.
  if (o.minRows < 1 || o.minRows > o.maxRows || o.minColumns < 1 || o.minColumns > o.maxColumns) {
    return refuse("training options (size limits need 1 <= minimum <= maximum)");
  }
  return true;
}

}  // namespace

extern "C" {

RIDGEKIT_API int32_t RIDGEKIT_CALL computeImageFeatures(const uint8_t* pixels, int32_t rows, int32_t columns,
                                                        int32_t* values) {
  // An error still pending from an earlier call is returned as it stands, and nothing is computed.
  if (base::currentError() != 0) return base::currentError();
  if (pixels == nullptr) return base::raiseError(base::kBadArgument, scoring::kPixelsArgument);
  if (values == nullptr) return base::raiseError(base::kBadArgument, "values (no output given)");
  if (rows < 1) return base::raiseError(base::kBadArgument, "rows (below 1)");
  if (columns < 1) return base::raiseError(base::kBadArgument, "columns (below 1)");
  scoring::imageFeatures(pixels, rows, columns, values);
  // Returns 0, or the code of any error raised while computing the features.
  return base::currentError();
}

RIDGEKIT_API int32_t RIDGEKIT_CALL trainModelFile(const char* name, const int32_t* values, const int32_t* labels,
                                                  int32_t samples, const RidgekitTrainingOptions* options) {
  if (base::currentError() != 0) return base::currentError();
  if (name == nullptr || *name == '\0') return base::raiseError(base::kBadArgument, "model file name (none given)");
  if (values == nullptr || labels == nullptr || samples < 1) {
    return base::raiseError(base::kBadArgument, "training samples (none given)");
  }
  if (options == nullptr) return base::raiseError(base::kBadArgument, "training options (none given)");
  // optionsValid has already raised the error, so only its code is returned here.
  if (!optionsValid(*options)) return base::currentError();
  try {
    model::FeatureTable table;
    table.features = model::kFeatureCount;
    table.samples = samples;
    // Values are laid out sample by sample, model::kFeatureCount per sample, so the caller's
    // buffer must hold this many.
    const std::size_t count = static_cast<std::size_t>(samples) * model::kFeatureCount;
    table.values.assign(values, values + count);
    table.labels.assign(labels, labels + samples);
    model::SizeLimits limits;
    limits.minRows = options->minRows;
    limits.maxRows = options->maxRows;
    limits.minCols = options->minColumns;
    limits.maxCols = options->maxColumns;
    scoring::ModelTrainingRequest request;
    request.mlp = (options->models & RIDGEKIT_TRAIN_MLP) != 0;
    request.svm = (options->models & RIDGEKIT_TRAIN_SVM) != 0;
    request.keepSamples = options->keepSamples != 0;
    // A hidden size of 0 keeps the default in request.mlpOptions.
    if (options->hidden != 0) request.mlpOptions.hidden = options->hidden;
    request.mlpOptions.seed = options->seed;
    scoring::trainModelFile(name, table, limits, request);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
  }
  return base::currentError();
}

}  // extern "C"
