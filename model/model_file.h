// Model files: a fixed header, an enciphered check block, and up to four
// sections (size limits, MLP model, SVM scorer, labelled sample table).
//
// Layout (little-endian 32-bit integers, IEEE doubles, no gaps):
//   0  header: format 1, version 2.0, tag 'r', build 1250, four section
//      offsets (0 = absent)
//   36 check block: the check value enciphered under the model key
//   52 sections, in the order written
// Support vector nodes and sample values are enciphered under the model key.
//
// There is one current model file per process (unguarded, like the rest of
// the scoring face); every message names it. Files from outside are
// checked before anything is allocated: every count, offset and size must fit
// the file's length and sane bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/feature_table.h"
#include "model/mlp_model.h"
#include "model/size_limits.h"
#include "model/svm_model.h"

namespace ridgekit::model {

inline constexpr int32_t kModelFileFormat = 1;
inline constexpr int32_t kModelVersionMajor = 2;
inline constexpr int32_t kModelVersionMinor = 0;
inline constexpr char kModelTag = 'r';
inline constexpr int32_t kModelBuild = 1250;
inline constexpr int32_t kModelHeaderSize = 36;
inline constexpr int32_t kModelCheckOffset = 36;
inline constexpr int32_t kModelSectionsStart = 52;
// Model files larger than this are refused (code 5) before being read: a
// model of thousands of 254-feature support vectors is a few tens of MiB.
inline constexpr int64_t kModelFileMaxBytes = int64_t{512} << 20;

struct ModelFileHeader {
  int32_t format = kModelFileFormat;
  int32_t versionMajor = kModelVersionMajor;
  int32_t versionMinor = kModelVersionMinor;
  char tag = kModelTag;
  int32_t build = kModelBuild;
  int32_t limitsOffset = 0;
  int32_t mlpOffset = 0;
  int32_t svmOffset = 0;
  int32_t sampleOffset = 0;
};

// Everything a model file can hold; absent sections stay nullptr.
struct ModelFileContents {
  std::unique_ptr<ModelFileHeader> header;
  std::unique_ptr<SizeLimits> limits;
  std::unique_ptr<MlpModel> mlp;
  std::unique_ptr<SvmScorer> svm;
  std::unique_ptr<FeatureTable> samples;
};

// Which sections readModelFile reads; the others are skipped.
struct ModelSections {
  bool limits = true;
  bool mlp = true;
  bool svm = true;
  bool samples = false;
};

enum class ModelFileMode { kRead, kWrite };

// Makes `name` the current model file. Writing goes to a temporary file in
// the same folder, renamed over `name` only when complete. Raises code 7
// with the name and returns false when the file cannot be opened.
bool openModelFile(const std::string& name, ModelFileMode mode);
// Closes the current model file (a write not completed leaves `name` as it was).
void closeModelFile();

// Reads the current model file into `out` (only the requested sections) and
// closes it. On failure `out` is left empty and the error is pending.
void readModelFile(ModelFileContents& out, const ModelSections& want);

// How the enciphered fields of a file image are held: kEnciphered in files;
// kPlain for images whose check block and enciphered fields are written out
// as plain values (made by serializeModelFile for tests and fuzzing, so that
// they reach the checks behind the cipher). The check block of a plain image
// is not compared.
enum class ModelCipher { kEnciphered, kPlain };

// Parses a whole model file held in memory (`name` is used in messages);
// readModelFile reads the file and hands its bytes to this. Besides each
// section's own checks, the sections must follow the check block back to
// back and end at the file's end (code 5 otherwise; code 9 when the file
// ends inside one): an edited count or appended data is refused. Nothing
// else guards the values: the format has no integrity code, so a model file
// is as trustworthy as the place it is kept (a changed weight loads).
void parseModelFile(const std::vector<uint8_t>& bytes, const std::string& name, const ModelSections& want,
                    ModelFileContents& out, ModelCipher cipher = ModelCipher::kEnciphered);

// The file image writeModelFile writes (sections checked as it checks them),
// into `out`; false with the error pending when a section is refused.
bool serializeModelFile(const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                        const FeatureTable* samples, std::vector<uint8_t>& out,
                        ModelCipher cipher = ModelCipher::kEnciphered);

// Writes the sections given (limits required) to the current model file and
// closes it; on success the file replaces the target.
void writeModelFile(const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                    const FeatureTable* samples);

// Open, read and close in one call; true when no error is pending after.
bool loadModelFileContents(const std::string& name, const ModelSections& want, ModelFileContents& out);
// Open, write and close in one call; true when no error is pending after.
bool saveModelFile(const std::string& name, const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                   const FeatureTable* samples);

}  // namespace ridgekit::model
