/*
 * Reads and writes model files: a fixed header with a check block, then up to four sections (size
 * limits, MLP, SVM, sample table) at offsets the header records. Reading loads the whole file into
 * memory, parses the header and the requested sections with bounds-checked reads, deciphers
 * enciphered fields with the current model key, and then checks that the sections fill the file
 * exactly. Writing builds the whole image in memory, applying the same field checks the reader
 * applies, and commits it over the target through a temporary file. One process-wide current file
 * links openModelFile, readModelFile or writeModelFile, and closeModelFile, which are used in that
 * order.
 */
#include "model/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/byte_order.h"
#include "base/error_registry.h"
#include "base/file_kind.h"
#include "imagefile/aes256.h"
#include "model/model_key.h"

namespace ridgekit::model {
namespace {

// Bytes of one packed node of a support vector: index (4) and value (8).
constexpr std::size_t kPackedNodeSize = 12;
// Upper bound on the samples of a stored table (far beyond any training set).
constexpr int32_t kMaxSamples = 1 << 24;

// The one open file that openModelFile, readModelFile, writeModelFile and closeModelFile share;
// reader is set only in read mode and writer only in write mode, and name stays set after closing
// so later messages can still name the file.
struct CurrentFile {
  std::string name;
  ModelFileMode mode = ModelFileMode::kRead;
  std::FILE* reader = nullptr;
  std::unique_ptr<base::AtomicFile> writer;  // temporary file beside the target
};

// A function-local static, created on first use, so every call in the process sees the same
// CurrentFile.
CurrentFile& current() {
  static CurrentFile f;
  return f;
}

// ---- reading -------------------------------------------------------------

// Parses the file image; every read is bounded by the file's length, and a
// read that does not fit raises code 9 with the file's name.
class Parser {
 public:
  // plain_ is fixed at construction: a kPlain image skips deciphering and the check block
  // comparison, while any other image is deciphered with the current model key.
  Parser(const std::vector<uint8_t>& bytes, const std::string& name, ModelCipher cipher)
      : in_(bytes.data(), bytes.size()), name_(name), plain_(cipher == ModelCipher::kPlain) {}

  // Deciphers an enciphered field in place (nothing to do for a plain image).
  void decipher(uint8_t* data, std::size_t n) const {
    // Deciphers in place; callers check beforehand that n is at least one cipher block, as readSvm
    // and readSamples do.
    if (!plain_) imagefile::aes256DecryptBuffer(data, currentModelKey().key.data(), static_cast<int32_t>(n));
  }
  bool plain() const { return plain_; }
  std::size_t size() const { return in_.size(); }

  // A negative offset from a damaged header, or one past the end, raises kFilePosition with the
  // file's name instead of moving the reader.
  bool seek(int32_t offset) {
    if (offset < 0 || !in_.seek(static_cast<std::size_t>(offset))) {
      base::raiseError(base::kFilePosition, name_);
      return false;
    }
    return true;
  }

  // True when `count` records of `size` bytes can still be read; code 9 otherwise.
  bool canRead(uint64_t count, uint64_t size) { return read(in_.canRead(count, size)); }

  bool bytes(void* out, std::size_t n) { return read(in_.bytes(out, n)); }
  bool u32(uint32_t& v) { return read(in_.u32(v)); }
  bool i32(int32_t& v) { return read(in_.i32(v)); }
  bool f64(double& v) { return read(in_.f64(v)); }
  bool i32Array(std::vector<int32_t>& out, std::size_t n) { return read(in_.i32s(out, n)); }

  // Code 5 with the file name and what was wrong.
  bool invalid(const char* what) {
    base::raiseError(base::kModelContent, name_ + " (" + what + ")");
    return false;
  }

  const std::string& name() const { return name_; }

 private:
  // Turns a failed ByteReader call into kReadFile with the file's name, so each accessor both
  // reports the failure and returns it.
  bool read(bool ok) {
    if (!ok) base::raiseError(base::kReadFile, name_);
    return ok;
  }

  base::ByteReader in_;
  const std::string& name_;
  bool plain_;
};

// Reads the nine 32-bit header words in order, then the 16-byte check block. The check block is
// compared first, so a file under another key is reported as such (code 5) even when its format or
// version words are also wrong.
bool readHeader(Parser& in, ModelFileHeader& h) {
  int32_t tag = 0;
  if (!in.i32(h.format) || !in.i32(h.versionMajor) || !in.i32(h.versionMinor) || !in.i32(tag) || !in.i32(h.build) ||
      !in.i32(h.limitsOffset) || !in.i32(h.mlpOffset) || !in.i32(h.svmOffset) || !in.i32(h.sampleOffset)) {
    return false;
  }
  h.tag = static_cast<char>(tag & 0xFF);  // only the low byte carries the tag
  uint8_t check[16];
  if (!in.bytes(check, sizeof check)) return false;
  // A plain image (tests, fuzzing) carries no check block worth comparing.
  in.decipher(check, sizeof check);
  // For a plain image the check block is read but never compared.
  if (!in.plain() && std::memcmp(check, currentModelKey().check.data(), 16) != 0) {
    return in.invalid("check block does not match: not a model file, or written under another key");
  }
  if (h.format != kModelFileFormat) {
    base::raiseError(base::kModelFormat, in.name() + " (not a model file: format word is not 1)");
    return false;
  }
  // All four identity fields must equal this build's constants exactly; the message shows version
  // and build but not the tag.
  if (h.versionMajor != kModelVersionMajor || h.versionMinor != kModelVersionMinor || h.tag != kModelTag ||
      h.build != kModelBuild) {
    char text[128];
    (void)std::snprintf(text, sizeof text, " (version %d.%d build %d; expected %d.%d build %d)", h.versionMajor,
                        h.versionMinor, h.build, kModelVersionMajor, kModelVersionMinor, kModelBuild);
    base::raiseError(base::kModelFormat, in.name() + text);
    return false;
  }
  return true;
}

// The checks a scorer's fields must pass, shared by reading and writing so
// that nothing is written that would not read back. nullptr when sound.
const char* scorerFault(const SvmScorer& s, const svm_parameter& p) {
  // Each check is a negated comparison so a NaN fails it as well: with decisionMin NaN, min <=
  // mean is false and the statistics are refused.
  if (!(s.decisionMin <= s.decisionMean && s.decisionMean <= s.decisionMax)) {
    return "SVM decision statistics out of order";
  }
  if (!(s.decisionSpread >= 0.0) || !std::isfinite(s.decisionSpread)) {
    return "SVM decision spread is negative or not a number";
  }
  // Compares only indexes present in both vectors; readSvm reads both with n entries and putSvm
  // requires both to hold n.
  for (std::size_t j = 0; j < s.featureMin.size() && j < s.featureMax.size(); ++j) {
    if (s.featureMin[j] > s.featureMax[j]) return "SVM feature range with a minimum above its maximum";
  }
  // libsvm's SVM types are numbered 0 to 4; anything else is refused.
  if (p.svm_type < 0 || p.svm_type > 4) return "unknown SVM type";
  // Precomputed kernels (type 4) take sample numbers from the support
  // vectors' values and would index outside the vector being scored.
  if (p.kernel_type < 0 || p.kernel_type > 3) return "unknown or unusable SVM kernel type";
  const int kt = p.kernel_type;
  // gamma and coef0 are judged only for the kernels that use them, matching the fields readSvm
  // reads for each kernel; a linear kernel's values are never looked at.
  if ((kt == POLY || kt == RBF || kt == SIGMOID) && !(p.gamma >= 0.0 && std::isfinite(p.gamma))) {
    return "SVM kernel gamma below 0";
  }
  if (kt == POLY && p.degree < 0) return "SVM kernel degree below 0";
  if ((kt == POLY || kt == SIGMOID) && !(p.coef0 >= 0.0 && std::isfinite(p.coef0))) {
    return "SVM kernel coef0 below 0";
  }
  return nullptr;
}

// Labels and support vector counts of a two-class model.
const char* classesFault(const int* label, const int* nSV, int32_t l) {
  // Summed in 64 bits so two large counts cannot overflow before the comparison. Example: nSV =
  // {3, 5} requires l = 8.
  int64_t total = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    if (label[i] != 0 && label[i] != 1) return "SVM class label other than 0 or 1";
    if (nSV[i] < 1) return "SVM class without support vectors";
    total += nSV[i];
  }
  // libsvm walks the support vectors class by class by these counts.
  if (total != l) return "SVM support vector counts do not add up";
  return nullptr;
}

// Equal minimum and maximum are allowed, which fixes that side to one size.
const char* limitsFault(const SizeLimits& limits) {
  if (limits.minRows > limits.maxRows || limits.minCols > limits.maxCols) {
    return "size limits with a minimum above its maximum";
  }
  return nullptr;
}

const char* mlpRangeFault(const MlpModel& mlp) {
  for (std::size_t j = 0; j < mlp.inputMin.size() && j < mlp.inputMax.size(); ++j) {
    if (mlp.inputMin[j] > mlp.inputMax[j]) return "MLP input range with a minimum above its maximum";
  }
  return nullptr;
}

// Four unsigned words, the 16 bytes measureSection gives a limits section.
std::unique_ptr<SizeLimits> readLimits(Parser& in, int32_t offset) {
  if (!in.seek(offset)) return nullptr;
  auto limits = std::make_unique<SizeLimits>();
  if (!in.u32(limits->minRows) || !in.u32(limits->maxRows) || !in.u32(limits->minCols) || !in.u32(limits->maxCols)) {
    return nullptr;
  }
  if (const char* fault = limitsFault(*limits); fault != nullptr) {
    in.invalid(fault);
    return nullptr;
  }
  return limits;
}

// Reads the three sizes, checks them, checks that the whole section fits in the file, then
// allocates and fills the arrays in the order putMlp writes them: weights1, weights2, inputMin,
// inputMax, all plain.
std::unique_ptr<MlpModel> readMlp(Parser& in, int32_t offset) {
  if (!in.seek(offset)) return nullptr;
  int32_t inputs = 0, hidden = 0, outputs = 0;
  if (!in.i32(inputs) || !in.i32(hidden) || !in.i32(outputs)) return nullptr;
  if (inputs <= 0 || hidden <= 0 || outputs <= 0) {
    in.invalid("MLP sizes must be above 0");
    return nullptr;
  }
  if (inputs > kMlpMaxDimension || hidden > kMlpMaxDimension || outputs > kMlpMaxDimension) {
    in.invalid("MLP sizes beyond 65536");
    return nullptr;
  }
  const auto i = static_cast<uint64_t>(inputs);
  const auto h = static_cast<uint64_t>(hidden);
  const auto o = static_cast<uint64_t>(outputs);
  // Everything the section still holds must be in the file before allocating.
  if (!in.canRead((i + 1) * h + (h + 1) * o + 2 * i, 4)) return nullptr;
  // newMlpModel repeats the size check and raises the out-of-memory code itself, so returning
  // nullptr leaves its error pending.
  auto mlp = newMlpModel(inputs, hidden, outputs);
  if (!mlp) return nullptr;
  if (!in.i32Array(mlp->weights1, mlp->weights1.size())) return nullptr;
  if (!in.i32Array(mlp->weights2, mlp->weights2.size())) return nullptr;
  // i was checked against what the section holds above, so it fits a size.
  if (!in.i32Array(mlp->inputMin, static_cast<std::size_t>(i))) return nullptr;
  if (!in.i32Array(mlp->inputMax, static_cast<std::size_t>(i))) return nullptr;
  // Ranges are data, so they can only be checked once read.
  if (const char* fault = mlpRangeFault(*mlp); fault != nullptr) {
    in.invalid(fault);
    return nullptr;
  }
  return mlp;
}

// malloc'ed like libsvm's own, because libsvm frees the model's arrays.
template <typename T>
T* allocArray(std::size_t n) {
  // calloc zero-fills, so pointers not yet attached are null when a load stops midway; a count of
  // 0 is raised to 1 so an empty array still gets a non-null pointer and is not mistaken for
  // exhausted memory.
  return static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));  // NOLINT(bugprone-sizeof-expression)
}

// Reads the feature ranges, decision statistics and kernel parameters and checks them, then builds
// a libsvm svm_model by hand from malloc'ed arrays owned by s->model: rho, labels, support vector
// counts, and per support vector its coefficients and deciphered nodes.
std::unique_ptr<SvmScorer> readSvm(Parser& in, int32_t offset) {
  if (!in.seek(offset)) return nullptr;
  int32_t n = 0;
  if (!in.i32(n)) return nullptr;
  if (n <= 0 || n > kSvmMaxFeatures) {
    in.invalid("SVM feature count out of range");
    return nullptr;
  }
  const auto features = static_cast<std::size_t>(n);
  // A support vector's nodes are enciphered as one buffer of n x 12 bytes,
  // which the cipher needs to be at least one block long.
  if (features * kPackedNodeSize < static_cast<std::size_t>(imagefile::kAesBlockSize)) {
    // An AES block is 16 bytes: one feature packs 12 bytes and is refused, two pack 24.
    in.invalid("SVM feature count too small for enciphered support vectors");
    return nullptr;
  }
  // Both feature ranges, 2 x n words, must be in the file before they are allocated.
  if (!in.canRead(2 * features, 4)) return nullptr;
  auto s = std::make_unique<SvmScorer>();
  s->features = n;
  if (!in.i32Array(s->featureMin, features)) return nullptr;
  if (!in.i32Array(s->featureMax, features)) return nullptr;
  svm_parameter p{};
  int32_t svmType = 0, kernelType = 0, degree = 0, k = 0, l = 0;
  if (!in.f64(s->decisionMin) || !in.f64(s->decisionMax) || !in.f64(s->decisionMean) || !in.f64(s->decisionSpread) ||
      !in.i32(svmType) || !in.i32(kernelType)) {
    return nullptr;
  }
  p.svm_type = svmType;
  p.kernel_type = kernelType;
  // degree, gamma and coef0 are stored only for the kernels that use them, so exactly the fields
  // putSvm wrote are read; the others stay zero from p{}.
  if (kernelType == POLY && !in.i32(degree)) return nullptr;
  if ((kernelType == POLY || kernelType == RBF || kernelType == SIGMOID) && !in.f64(p.gamma)) return nullptr;
  if ((kernelType == POLY || kernelType == SIGMOID) && !in.f64(p.coef0)) return nullptr;
  p.degree = degree;
  if (!in.i32(k) || !in.i32(l)) return nullptr;
  // Checked before any libsvm array exists, so a bad field costs no allocation.
  if (const char* fault = scorerFault(*s, p); fault != nullptr) {
    in.invalid(fault);
    return nullptr;
  }
  if (k < 0 || l < 0) {
    in.invalid("SVM class or support vector count below 0");
    return nullptr;
  }
  // Scoring reads the single decision value of a two-class model.
  if (k != 2) {
    in.invalid("SVM model is not a two-class model");
    return nullptr;
  }
  const auto classes = static_cast<std::size_t>(k);
  const auto count = static_cast<std::size_t>(l);
  const std::size_t pairs = classes * (classes - 1) / 2;
  // Bytes per support vector: one coefficient per other class and n packed nodes. Example: n = 254
  // gives 8 + 3048 = 3056 bytes.
  const uint64_t perVector = (classes - 1) * 8 + features * kPackedNodeSize;
  // rho, label and nSV, then the l records, must all still be in the file.
  if (!in.canRead(count, perVector) || !in.canRead(pairs * 8 + classes * 8 + count * perVector, 1)) return nullptr;

  svm_model* raw = allocArray<svm_model>(1);
  if (raw == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  s->model.reset(raw);  // from here the deleter frees whatever is attached
  raw->param = p;
  // With free_sv set, libsvm's model freeing also frees the node storage, which it takes from
  // SV[0]; that is why all nodes below live in one block starting there.
  raw->free_sv = 1;
  raw->rho = allocArray<double>(pairs);
  raw->label = allocArray<int>(classes);
  raw->nSV = allocArray<int>(classes);
  if (raw->rho == nullptr || raw->label == nullptr || raw->nSV == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  for (std::size_t i = 0; i < pairs; ++i) {
    if (!in.f64(raw->rho[i])) return nullptr;
  }
  for (std::size_t i = 0; i < classes; ++i) {
    if (!in.i32(raw->label[i])) return nullptr;
  }
  for (std::size_t i = 0; i < classes; ++i) {
    if (!in.i32(raw->nSV[i])) return nullptr;
  }
  // Checked as soon as labels and counts are read, before the coefficient and vector arrays are
  // allocated.
  if (const char* fault = classesFault(raw->label, raw->nSV, l); fault != nullptr) {
    in.invalid(fault);
    return nullptr;
  }
  raw->sv_coef = allocArray<double*>(classes - 1);
  if (raw->sv_coef == nullptr) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  raw->nr_class = k;
  for (std::size_t r = 0; r + 1 < classes; ++r) {
    raw->sv_coef[r] = allocArray<double>(count);
    if (raw->sv_coef[r] == nullptr) {
      base::raiseError(base::kOutOfMemory);
      return nullptr;
    }
  }
  // Each vector holds n nodes plus libsvm's terminating node of index -1, so a row is n + 1 nodes
  // wide.
  const std::size_t width = features + 1;
  raw->SV = allocArray<svm_node*>(count);
  svm_node* block = allocArray<svm_node>(count * width);
  if (raw->SV == nullptr || block == nullptr) {
    // block is attached to nothing yet, so it is freed here; a non-null SV array already belongs
    // to the model.
    std::free(block);
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  // Every SV[i] points into the one block, SV[0] at its start.
  for (std::size_t i = 0; i < count; ++i) raw->SV[i] = block + i * width;
  // l is set only once every SV pointer is in place.
  raw->l = l;
  std::vector<uint8_t> packed;
  try {
    packed.resize(features * kPackedNodeSize);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return nullptr;
  }
  // Each record: k - 1 plain coefficients, then n nodes of 12 bytes deciphered as one buffer, each
  // node a little-endian int32 index followed by a float64 value.
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t r = 0; r + 1 < classes; ++r) {
      if (!in.f64(raw->sv_coef[r][i])) return nullptr;
    }
    if (!in.bytes(packed.data(), packed.size())) return nullptr;
    in.decipher(packed.data(), packed.size());
    svm_node* nodes = raw->SV[i];
    for (std::size_t j = 0; j < features; ++j) {
      const uint8_t* at = packed.data() + j * kPackedNodeSize;
      nodes[j].index = base::loadLeI32(at);
      nodes[j].value = base::loadLeF64(at + 4);
      // Every vector holds all n features in order; anything else means a
      // damaged file (or fewer stored features than the scorer scales).
      if (nodes[j].index != static_cast<int>(j)) {
        in.invalid("support vector with missing or misplaced features");
        return nullptr;
      }
    }
    // The -1 node marks the end of the vector for libsvm.
    nodes[features] = svm_node{-1, 0.0};
  }
  return s;
}

// Layout: feature count n and sample count m, then n x m int32 values sample-major and enciphered
// as one buffer, then m plain labels.
std::unique_ptr<FeatureTable> readSamples(Parser& in, int32_t offset) {
  if (!in.seek(offset)) return nullptr;
  int32_t n = 0, m = 0;
  if (!in.i32(n) || !in.i32(m)) return nullptr;
  if (n <= 0 || m <= 0) {
    in.invalid("sample table sizes must be above 0");
    return nullptr;
  }
  if (n > kSvmMaxFeatures || m > kMaxSamples) {
    in.invalid("sample table sizes out of range");
    return nullptr;
  }
  const uint64_t values = static_cast<uint64_t>(n) * static_cast<uint64_t>(m);
  // The byte count must fit the cipher's int32 length and be at least one block. Example: n = 254,
  // m = 1000 gives 254000 values, 1016000 bytes, well within both.
  if (values * 4 > static_cast<uint64_t>(INT32_MAX) || values * 4 < static_cast<uint64_t>(imagefile::kAesBlockSize)) {
    in.invalid("sample table too large or too small to be enciphered");
    return nullptr;
  }
  // values words for the table plus m words for the labels.
  if (!in.canRead(values + static_cast<uint64_t>(m), 4)) return nullptr;
  auto table = std::make_unique<FeatureTable>();
  table->features = n;
  table->samples = m;
  // Values are deciphered as a whole buffer before being unpacked into table->values.
  std::vector<uint8_t> packed(static_cast<std::size_t>(values * 4));
  if (!in.bytes(packed.data(), packed.size())) return nullptr;
  in.decipher(packed.data(), packed.size());
  table->values.resize(static_cast<std::size_t>(values));
  for (std::size_t i = 0; i < table->values.size(); ++i) table->values[i] = base::loadLeI32(packed.data() + 4 * i);
  if (!in.i32Array(table->labels, static_cast<std::size_t>(m))) return nullptr;
  for (int32_t label : table->labels) {
    if (label != 0 && label != 1) {
      in.invalid("sample label other than 0 or 1");
      return nullptr;
    }
  }
  return table;
}

// ---- layout --------------------------------------------------------------

// The bytes a section occupies, taken from its own counts without reading its
// values (a section that was not asked for is measured too). 0 when its
// counts cannot describe a section the reader would accept.
enum class SectionKind { kLimits, kMlp, kSvm, kSamples };

// Reads only the counts at the section's start and computes its length from the layout the writers
// produce, with the same count limits as the readers, so a section the reader would refuse
// measures 0.
uint64_t measureSection(const std::vector<uint8_t>& bytes, SectionKind kind, int32_t offset) {
  base::ByteReader r(bytes.data(), bytes.size());
  if (offset < 0 || !r.seek(static_cast<std::size_t>(offset))) return 0;
  switch (kind) {
    case SectionKind::kLimits:
      return 16;
    case SectionKind::kMlp: {
      int32_t i = 0, h = 0, o = 0;
      if (!r.i32(i) || !r.i32(h) || !r.i32(o) || i <= 0 || h <= 0 || o <= 0) return 0;
      if (i > kMlpMaxDimension || h > kMlpMaxDimension || o > kMlpMaxDimension) return 0;
      const auto I = static_cast<uint64_t>(i), H = static_cast<uint64_t>(h), O = static_cast<uint64_t>(o);
      // Example: sizes 254, 16 and 1 give 12 + 4 x 4605 = 18432 bytes.
      return 12 + 4 * ((I + 1) * H + (H + 1) * O + 2 * I);
    }
    case SectionKind::kSvm: {
      int32_t n = 0, svmType = 0, kernel = 0, k = 0, l = 0;
      if (!r.i32(n) || n <= 0 || n > kSvmMaxFeatures || !r.skip(8 * static_cast<std::size_t>(n)) || !r.skip(32) ||
          !r.i32(svmType) || !r.i32(kernel)) {
        return 0;
      }
      // 4 for n, 8n for both feature ranges, 32 for the four decision statistics, 8 for type and
      // kernel.
      uint64_t length = 4 + 8 * static_cast<uint64_t>(n) + 32 + 8;
      std::size_t extra = 0;
      // Polynomial: degree, gamma and coef0; RBF: gamma; sigmoid: gamma and coef0; as readSvm
      // reads them.
      if (kernel == POLY) extra += 4 + 8 + 8;
      if (kernel == RBF) extra += 8;
      if (kernel == SIGMOID) extra += 8 + 8;
      if (!r.skip(extra) || !r.i32(k) || !r.i32(l) || k != 2 || l < 0) return 0;
      const auto K = static_cast<uint64_t>(k), L = static_cast<uint64_t>(l), N = static_cast<uint64_t>(n);
      // Then k and l, rho, labels and nSV, and the l records. Example: RBF, n = 254, l = 10: 2076
      // + 8 + 8 + 8 + 16 + 10 x 3056 = 32676 bytes.
      length += extra + 8 + K * (K - 1) / 2 * 8 + 8 * K + L * ((K - 1) * 8 + N * kPackedNodeSize);
      return length;
    }
    case SectionKind::kSamples: {
      int32_t n = 0, m = 0;
      if (!r.i32(n) || !r.i32(m) || n <= 0 || m <= 0 || n > kSvmMaxFeatures || m > kMaxSamples) return 0;
      const auto N = static_cast<uint64_t>(n), M = static_cast<uint64_t>(m);
      // 8 for the two counts, 4nm for the values, 4m for the labels.
      return 8 + 4 * N * M + 4 * M;
    }
  }
  return 0;
}

// The sections must fill the file from the end of the check block to its
// last byte, back to back, as every writer of the format lays them out: an
// edited count makes a section shorter or longer than the room its offsets
// give it, and anything after the last section (a file doubled or appended
// to) is not part of the model. A file's bytes are otherwise taken on trust:
// the format carries no integrity code.
bool checkLayout(Parser& in, const std::vector<uint8_t>& bytes, const ModelFileHeader& h) {
  struct Extent {
    uint64_t start;
    uint64_t length;
  };
  std::vector<Extent> extents;
  const std::pair<SectionKind, int32_t> sections[] = {{SectionKind::kLimits, h.limitsOffset},
                                                      {SectionKind::kMlp, h.mlpOffset},
                                                      {SectionKind::kSvm, h.svmOffset},
                                                      {SectionKind::kSamples, h.sampleOffset}};
  // An offset of 0 marks an absent section; every present one is measured whether or not it was
  // asked for.
  for (const auto& [kind, offset] : sections) {
    if (offset == 0) continue;
    if (offset < kModelSectionsStart) return in.invalid("a section offset points into the header");
    const uint64_t length = measureSection(bytes, kind, offset);
    if (length == 0) return in.invalid("a section's counts do not describe a section");
    extents.push_back({static_cast<uint64_t>(offset), length});
  }
  // Sorting by start lets sections appear in any order as long as they abut. Example: a limits
  // section at kModelSectionsStart ends 16 bytes later, where the next must begin.
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  uint64_t end = kModelSectionsStart;
  for (const Extent& e : extents) {
    if (e.start != end) return in.invalid("section sizes disagree with their offsets");
    end = e.start + e.length;
  }
  // A layout reaching past the end is reported like a read that runs off the file.
  if (end > bytes.size()) {
    base::raiseError(base::kReadFile, in.name());  // cut short, like any read past the end
    return false;
  }
  if (end < bytes.size()) return in.invalid("data after the last section");
  return true;
}

// Measures the file by seeking to its end, refuses one above kModelFileMaxBytes before allocating,
// then reads it with a single fread.
bool readWholeFile(std::FILE* f, const std::string& name, std::vector<uint8_t>& bytes) {
  if (std::fseek(f, 0, SEEK_END) != 0) {
    base::raiseError(base::kReadFile, name);
    return false;
  }
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    base::raiseError(base::kReadFile, name);
    return false;
  }
  if (size > kModelFileMaxBytes) {
    base::raiseError(base::kModelContent, name + " (larger than 512 MiB)");
    return false;
  }
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    base::raiseError(base::kReadFile, name);
    return false;
  }
  return true;
}

// ---- writing -------------------------------------------------------------

bool sectionOffset(const base::ByteWriter& b, const std::string& name, int32_t& offset) {
  // Header offsets are int32, so a section starting beyond INT32_MAX cannot be recorded.
  if (b.position() > static_cast<std::size_t>(INT32_MAX)) {
    base::raiseError(base::kFilePosition, name);
    return false;
  }
  offset = static_cast<int32_t>(b.position());
  return true;
}

// Fills the nine header words over the zeros reserved at the start; it runs last, once every
// offset is known.
void putHeader(base::ByteWriter& b, const ModelFileHeader& h) {
  const int32_t fields[9] = {h.format,      h.versionMajor, h.versionMinor, static_cast<int32_t>(h.tag),
                             h.build,       h.limitsOffset, h.mlpOffset,    h.svmOffset,
                             h.sampleOffset};
  for (std::size_t i = 0; i < 9; ++i) b.putI32At(4 * i, fields[i]);  // within the zeroed header
}

// Array sizes must match the dimensions exactly, since the reader derives every count from the
// dimensions alone.
bool mlpShapeValid(const MlpModel& m) {
  const auto i = static_cast<std::size_t>(m.inputs);
  const auto h = static_cast<std::size_t>(m.hidden);
  const auto o = static_cast<std::size_t>(m.outputs);
  return m.inputs > 0 && m.hidden > 0 && m.outputs > 0 && m.weights1.size() == (i + 1) * h &&
         m.weights2.size() == (h + 1) * o && m.inputMin.size() == i && m.inputMax.size() == i;
}

// Refuses (code 25) a section that the reader would refuse.
bool refuse(const char* what, const char* fault) {
  base::raiseError(base::kBadArgument, std::string(what) + " (" + fault + ")");
  return false;
}

// Writes in the order readMlp reads: three sizes, then weights1, weights2, inputMin and inputMax,
// none of it enciphered.
bool putMlp(base::ByteWriter& b, const MlpModel& m) {
  if (!mlpShapeValid(m)) return refuse("MLP model", "its arrays do not match its sizes");
  if (m.inputs > kMlpMaxDimension || m.hidden > kMlpMaxDimension || m.outputs > kMlpMaxDimension) {
    return refuse("MLP model", "sizes beyond 65536");
  }
  if (const char* fault = mlpRangeFault(m); fault != nullptr) return refuse("MLP model", fault);
  b.i32(m.inputs);
  b.i32(m.hidden);
  b.i32(m.outputs);
  for (const auto* array : {&m.weights1, &m.weights2, &m.inputMin, &m.inputMax}) {
    for (int32_t v : *array) b.i32(v);
  }
  return true;
}

// Writes the layout readSvm reads; only the packed support vector nodes are enciphered, while
// ranges, statistics, parameters, rho, labels, counts and coefficients are plain.
bool putSvm(base::ByteWriter& b, const SvmScorer& s, ModelCipher cipher) {
  const svm_model* m = s.model.get();
  const auto n = static_cast<std::size_t>(s.features);
  if (m == nullptr || s.features <= 0 || s.featureMin.size() != n || s.featureMax.size() != n) {
    base::raiseError(base::kBadArgument, "SVM scorer (no model, or ranges that do not match its feature count)");
    return false;
  }
  // The reader expects labels and nSV and no probability arrays: refuse
  // what would be written but never read back.
  if (m->nr_class != 2 || m->label == nullptr || m->nSV == nullptr || m->probA != nullptr || m->probB != nullptr) {
    base::raiseError(base::kBadArgument, "SVM scorer (only two-class models with labels and no probability estimates)");
    return false;
  }
  if (n * kPackedNodeSize < static_cast<std::size_t>(imagefile::kAesBlockSize)) {
    return refuse("SVM scorer", "at least 2 features are needed to encipher its support vectors");
  }
  // Same feature limit readSvm applies.
  if (s.features > kSvmMaxFeatures) return refuse("SVM scorer", "more than 65536 features");
  if (const char* fault = scorerFault(s, m->param); fault != nullptr) return refuse("SVM scorer", fault);
  if (const char* fault = classesFault(m->label, m->nSV, m->l); fault != nullptr) return refuse("SVM scorer", fault);
  b.i32(s.features);
  for (int32_t v : s.featureMin) b.i32(v);
  for (int32_t v : s.featureMax) b.i32(v);
  b.f64(s.decisionMin);
  b.f64(s.decisionMax);
  b.f64(s.decisionMean);
  b.f64(s.decisionSpread);
  const svm_parameter& p = m->param;
  b.i32(p.svm_type);
  b.i32(p.kernel_type);
  if (p.kernel_type == POLY) b.i32(p.degree);
  if (p.kernel_type == POLY || p.kernel_type == RBF || p.kernel_type == SIGMOID) b.f64(p.gamma);
  if (p.kernel_type == POLY || p.kernel_type == SIGMOID) b.f64(p.coef0);
  const auto k = static_cast<std::size_t>(m->nr_class);
  b.i32(m->nr_class);
  b.i32(m->l);
  // For two classes: one rho, two labels, two counts.
  for (std::size_t i = 0; i < k * (k - 1) / 2; ++i) b.f64(m->rho[i]);
  for (std::size_t i = 0; i < k; ++i) b.i32(m->label[i]);
  for (std::size_t i = 0; i < k; ++i) b.i32(m->nSV[i]);
  std::vector<uint8_t> packed;
  packed.reserve(n * kPackedNodeSize);
  const ModelKey& key = currentModelKey();
  // One record per support vector; packed is cleared and refilled for each, then appended to the
  // image.
  for (std::size_t v = 0; v < static_cast<std::size_t>(m->l); ++v) {
    for (std::size_t r = 0; r + 1 < k; ++r) b.f64(m->sv_coef[r][v]);
    const svm_node* nodes = m->SV[v];
    packed.clear();
    // Appends to packed, not to the image, so each vector's nodes can be enciphered as one buffer.
    base::ByteWriter node(packed);
    for (std::size_t j = 0; j < n; ++j) {
      // A vector that ends early (or skips a feature) cannot be stored in
      // the fixed n-node layout.
      if (nodes[j].index != static_cast<int>(j)) {
        base::raiseError(base::kBadArgument, "SVM scorer (a support vector holds fewer features than the scorer)");
        return false;
      }
      node.i32(nodes[j].index);
      node.f64(nodes[j].value);
    }
    // Under kPlain the node buffer is stored as packed, matching a Parser built for a plain image.
    if (cipher == ModelCipher::kEnciphered) {
      imagefile::aes256EncryptBuffer(packed.data(), key.key.data(), static_cast<int32_t>(packed.size()));
    }
    b.bytes(packed.data(), packed.size());
  }
  return true;
}

// Values are packed little-endian and enciphered as one buffer; the labels follow in plain form.
bool putSamples(base::ByteWriter& b, const FeatureTable& t, ModelCipher cipher) {
  const uint64_t values = static_cast<uint64_t>(t.features) * static_cast<uint64_t>(t.samples);
  if (t.features <= 0 || t.samples <= 0 || t.values.size() != values ||
      t.labels.size() != static_cast<std::size_t>(t.samples) || values * 4 > static_cast<uint64_t>(INT32_MAX)) {
    base::raiseError(base::kBadArgument, "sample table (needs features, samples, their values and one label each)");
    return false;
  }
  for (int32_t label : t.labels) {
    if (label != 0 && label != 1) {
      base::raiseError(base::kBadArgument, "sample table (labels must be 0 or 1)");
      return false;
    }
  }
  b.i32(t.features);
  b.i32(t.samples);
  std::vector<uint8_t> packed;
  base::ByteWriter plain(packed);
  for (int32_t v : t.values) plain.i32(v);
  if (packed.size() < static_cast<std::size_t>(imagefile::kAesBlockSize)) {
    base::raiseError(base::kCipherLength, static_cast<int32_t>(packed.size()));  // a table of fewer than 4 values
    return false;
  }
  if (cipher == ModelCipher::kEnciphered) {
    imagefile::aes256EncryptBuffer(packed.data(), currentModelKey().key.data(), static_cast<int32_t>(packed.size()));
  }
  b.bytes(packed.data(), packed.size());
  for (int32_t label : t.labels) b.i32(label);
  return true;
}

}  // namespace

// Closes any previous file first, so only one is ever open. Read mode opens the target itself;
// write mode opens a temporary beside it that writeModelFile commits. name is stored before
// opening so any error can name it.
bool openModelFile(const std::string& name, ModelFileMode mode) {
  closeModelFile();
  CurrentFile& f = current();
  f.name = name;
  f.mode = mode;
  bool opened = false;
  if (mode == ModelFileMode::kRead) {
    // A directory, pipe or device is refused by name (code 7) before any open.
    if (!base::refuseNonRegularFile(name)) return false;
    f.reader = std::fopen(name.c_str(), "rb");
    opened = f.reader != nullptr;
  } else {
    f.writer = std::make_unique<base::AtomicFile>(name);
    opened = f.writer->open();
    // Dropping the writer makes a later writeModelFile refuse with a write error.
    if (!opened) f.writer.reset();
  }
  if (!opened) base::raiseError(base::kOpenFile, name);
  return opened;
}

// name and mode are kept, so messages raised afterwards still name the file.
void closeModelFile() {
  CurrentFile& f = current();
  if (f.reader != nullptr) {
    (void)std::fclose(f.reader);
    f.reader = nullptr;
  }
  f.writer.reset();  // an uncommitted temporary file is removed, the target kept
}

// Reads the whole file and closes it before parsing, so the file is closed whether or not parsing
// succeeds; out stays empty on any failure.
void readModelFile(ModelFileContents& out, const ModelSections& want) {
  out = ModelFileContents();
  CurrentFile& f = current();
  if (f.reader == nullptr) {
    base::raiseError(base::kReadFile, f.name);
    return;
  }
  try {
    std::vector<uint8_t> bytes;
    const bool loaded = readWholeFile(f.reader, f.name, bytes);
    // f refers to the shared record and closing leaves f.name set, so it is still valid for
    // parsing and its messages.
    closeModelFile();
    if (loaded) parseModelFile(bytes, f.name, want, out);
  } catch (const std::bad_alloc&) {
    closeModelFile();
    base::raiseError(base::kOutOfMemory);
  }
}

// Parses into a local and moves it to out only when the registry holds no error afterwards, so the
// caller gets every requested section or none; an error already pending before the call also
// leaves out empty.
void parseModelFile(const std::vector<uint8_t>& bytes, const std::string& name, const ModelSections& want,
                    ModelFileContents& out, ModelCipher cipher) {
  out = ModelFileContents();
  ModelFileContents read;
  try {
    Parser in(bytes, name, cipher);
    read.header = std::make_unique<ModelFileHeader>();
    if (!readHeader(in, *read.header)) return;
    const ModelFileHeader& h = *read.header;
    // Only sections both present and requested are read, in header order; the others stay null.
    if (h.limitsOffset != 0 && want.limits && !(read.limits = readLimits(in, h.limitsOffset))) return;
    if (h.mlpOffset != 0 && want.mlp && !(read.mlp = readMlp(in, h.mlpOffset))) return;
    if (h.svmOffset != 0 && want.svm && !(read.svm = readSvm(in, h.svmOffset))) return;
    if (h.sampleOffset != 0 && want.samples && !(read.samples = readSamples(in, h.sampleOffset))) return;
    // Sections read first, so that a file cut short inside one is reported by the read that fails.
    if (!checkLayout(in, bytes, h)) return;
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return;
  }
  if (base::currentError() == 0) out = std::move(read);
}

namespace {

// The file image of writeModelFile; `name` goes into messages.
bool serializeSections(const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                       const FeatureTable* samples, const std::string& name, ModelCipher cipher,
                       std::vector<uint8_t>& out) {
  // Reserves the zeroed header, writes the check block, then each section back to back while
  // recording its offset; a null section keeps offset 0.
  out.clear();
  if (limits == nullptr) {
    base::raiseError(base::kBadArgument, "size limits (every model file holds them)");
    return false;
  }
  base::ByteWriter b(out);
  ModelFileHeader h;
  // The limits section therefore starts exactly at kModelSectionsStart, where checkLayout expects
  // the first section.
  b.zeros(kModelSectionsStart);
  std::vector<uint8_t> check(currentModelKey().check.begin(), currentModelKey().check.end());
  if (cipher == ModelCipher::kEnciphered)
    imagefile::aes256EncryptBuffer(check.data(), currentModelKey().key.data(), 16);
  b.putBytesAt(kModelCheckOffset, check.data(), 16);  // within the zeroed header

  bool ok = sectionOffset(b, name, h.limitsOffset);
  // A limits fault replaces ok, so nothing more is appended after it.
  if (const char* fault = limitsFault(*limits); fault != nullptr) ok = refuse("size limits", fault);
  if (ok) {
    b.u32(limits->minRows);
    b.u32(limits->maxRows);
    b.u32(limits->minCols);
    b.u32(limits->maxCols);
  }
  if (ok && mlp != nullptr) ok = sectionOffset(b, name, h.mlpOffset) && putMlp(b, *mlp);
  if (ok && scorer != nullptr) ok = sectionOffset(b, name, h.svmOffset) && putSvm(b, *scorer, cipher);
  if (ok && samples != nullptr) ok = sectionOffset(b, name, h.sampleOffset) && putSamples(b, *samples, cipher);
  // On failure the header words are never filled in.
  if (!ok) return false;
  putHeader(b, h);
  return true;
}

}  // namespace

// Builds the file image in memory with the same checks and layout as writeModelFile but a cipher
// of the caller's choice; its messages name it "(model file image)".
bool serializeModelFile(const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                        const FeatureTable* samples, std::vector<uint8_t>& out, ModelCipher cipher) {
  try {
    return serializeSections(limits, mlp, scorer, samples, "(model file image)", cipher, out);
  } catch (const std::bad_alloc&) {
    base::raiseError(base::kOutOfMemory);
    return false;
  }
}

// Needs the writer from openModelFile in write mode. It serializes the image enciphered, writes it
// with one fwrite and commits; every failure closes the file, which removes the temporary and
// leaves the target as it was.
void writeModelFile(const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                    const FeatureTable* samples) {
  CurrentFile& f = current();
  if (!f.writer || f.writer->stream() == nullptr) {
    base::raiseError(base::kWriteFile, f.name);
    return;
  }
  try {
    std::vector<uint8_t> out;
    if (!serializeSections(limits, mlp, scorer, samples, f.name, ModelCipher::kEnciphered, out)) {
      closeModelFile();
      return;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), f.writer->stream()) == out.size();
    // commit is tried only after the whole image was written.
    if (!written || !f.writer->commit()) {
      closeModelFile();
      base::raiseError(base::kWriteFile, f.name);
    }
  } catch (const std::bad_alloc&) {
    closeModelFile();
    base::raiseError(base::kOutOfMemory);
  }
}

// Open, read and close in one call; it refuses to start while an error is pending and returns true
// only when no error is left afterwards.
bool loadModelFileContents(const std::string& name, const ModelSections& want, ModelFileContents& out) {
  out = ModelFileContents();
  if (base::currentError() != 0) return false;
  if (!openModelFile(name, ModelFileMode::kRead)) return false;
  readModelFile(out, want);
  return base::currentError() == 0;
}

// The writing counterpart: refuses while an error is pending, opens in write mode, writes and
// commits, and returns true only when no error is left.
bool saveModelFile(const std::string& name, const SizeLimits* limits, const MlpModel* mlp, const SvmScorer* scorer,
                   const FeatureTable* samples) {
  if (base::currentError() != 0) return false;
  if (!openModelFile(name, ModelFileMode::kWrite)) return false;
  writeModelFile(limits, mlp, scorer, samples);
  return base::currentError() == 0;
}

}  // namespace ridgekit::model
