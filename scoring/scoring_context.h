// The scoring front: one process-wide context holding the loaded model file,
// and the entry operations that score an image held in memory or in a file.
//
// Order of the stages of one score: size check against the model's limits,
// enhancement into one work image, the 254 features, then the selected model.
// Like the error registry, the context has no lock: one host thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/feature_table.h"
#include "model/model_file.h"
#include "model/size_limits.h"
#include "scoring/mlp_scorer.h"
#include "scoring/svm_scorer.h"

namespace ridgekit::scoring {

// Which model scores: 0 the MLP, 1 the SVM scorer.
enum ModelSelector : int32_t { kSelectMlp = 0, kSelectSvm = 1 };

struct ScoringContext {
  std::unique_ptr<model::ModelFileHeader> header;
  std::unique_ptr<model::SizeLimits> limits;
  std::unique_ptr<model::MlpModel> mlp;
  std::unique_ptr<model::SvmScorer> svm;
};

// Creates the context if there is none (code 3 when memory runs out).
void initScoring();
// Releases the context and everything in it.
void releaseScoring();
// The context, or nullptr before initScoring.
const ScoringContext* scoringContext();

// Releases the loaded models, then loads the model file `name` (limits, MLP
// and SVM; never the sample table). Returns the error code after loading
// (0 on success). A failed load leaves the context empty. Before
// initScoring it raises code 24 and touches nothing: a model has nowhere to go.
int32_t loadModelFile(const std::string& name);

// Scores rows x cols pixels (never changed) with the selected model: 0..1000,
// higher meaning more likely live; -1 with the error pending on failure, or
// at once while an error is already pending.
int32_t scoreImage(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t selector);
// Reads a BMP or PNG file and scores it like scoreImage.
int32_t scoreImageFile(const std::string& name, int32_t selector);

// The shared core of the two. An image whose enhancement shows no fingerprint
// (blank, noise, stripes, a smooth gradient: see fingerprint_presence.h) is
// refused with code 30 instead of being scored; the models were never taught
// such images and may call them live. Refuses with code 29 a context whose file held
// no size limits (no image size can be vouched for) or no model of the
// selected kind, before any image work.
int32_t computeScore(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t selector);

// Enhances the image and fills values[0..253]; `pixels` is never changed.
// Returns false with the error pending (code 3, or the stage's code).
bool imageFeatures(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t* values);

// Names passed with code 25 by computeScore.
inline constexpr char kPixelsArgument[] = "pixels (no image given)";
inline constexpr char kRowsArgument[] = "rows (outside 1 and the model's size limits)";
inline constexpr char kColumnsArgument[] = "columns (outside 1 and the model's size limits)";

}  // namespace ridgekit::scoring
