// The Python module ridgekit._ridgekit: images, features and scoring with
// numpy arrays in and out, model training and evaluation, and simulated
// readers. The Python package ridgekit (python/ridgekit/__init__.py) wraps it.
//
// The library's error registry and scoring state are process-wide and
// unguarded, so every call into the library holds one module lock; the
// interpreter lock is released meanwhile, so other Python threads run on.
// Batches spread their images over worker threads inside one call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/feature_table.h"
#include "model/model_file.h"
#include "model/model_key.h"
#include "model/size_limits.h"
#include "platform/clock.h"
#include "ridgekit/imagefile.h"
#include "ridgekit/reader.h"
#include "scoring/bundled_model.h"
#include "scoring/mlp_scorer.h"
#include "scoring/model_training.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"
#include "scoring/svm_scorer.h"
#include "sim/impression.h"
#include "sim/sim_model.h"
#include "sim/sim_reader_bay.h"
#include "tools/args.h"
#include "tools/feature_batch.h"
#include "tools/manifest.h"
#include "tools/pad_metrics.h"
#include "tools/sim_capture.h"
#include "tools/training_data.h"
#include "tools/training_options.h"

namespace py = pybind11;
using namespace ridgekit;

namespace {

// A library failure, raised in Python as ridgekit.Error with the error text.
struct LibraryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A function-local static shared by every entry point below; each caller releases the interpreter
// lock before taking it, so a thread blocked on this mutex never holds the interpreter lock.
std::mutex& libraryLock() {
  static std::mutex lock;
  return lock;
}

// The pending error's text, taken (and so cleared); a fallback when none is pending.
std::string takeError(const std::string& fallback = "the library failed without a message") {
  const std::string text = base::takeErrorMessage();
  // An empty message counts as none pending, so the fallback text is used instead.
  return text.empty() ? fallback : text;
}

// With context "key" and pending text T the message is "key: T"; an empty context gives T alone.
// Either way the pending error is cleared, through takeError.
[[noreturn]] void failWithPending(const std::string& context) {
  const std::string text = takeError();
  throw LibraryError(context.empty() ? text : context + ": " + text);
}

// os.fsdecode turns str, bytes and os.PathLike objects alike into a str; it calls into Python, so
// every caller runs it before releasing the interpreter lock.
std::string pathText(const py::object& path) {
  return py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
}

// An image given as an array: checked, then copied (the copy may be read
// while the interpreter lock is released and Python changes the array).
imagefile::GreyImage imageFromArray(const py::handle& object, const std::string& what) {
  // The checks run in order (type, dtype, dimensions, layout, size) and the first one that fails
  // raises; pybind11 turns type_error and value_error into Python's TypeError and ValueError.
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error(what + ": expected a 2-D numpy.uint8 array, got " +
                         py::str(py::type::of(object).attr("__name__")).cast<std::string>());
  }
  const auto array = py::reinterpret_borrow<py::array>(object);
  if (!array.dtype().is(py::dtype::of<uint8_t>())) {
    throw py::type_error(what + ": expected dtype uint8, got " + py::str(array.dtype()).cast<std::string>() +
                         " (convert with array.astype(numpy.uint8) if the values fit)");
  }
  if (array.ndim() != 2) {
    throw py::value_error(what + ": expected a 2-D array (rows x columns), got " + std::to_string(array.ndim()) +
                          " dimensions");
  }
  // The memcpy below reads rows × cols bytes straight from data(), which only matches the pixels
  // for a C-contiguous uint8 array; a transposed or strided view is refused here.
  if (!(array.flags() & py::array::c_style)) {
    throw py::value_error(what + ": the array is not C-contiguous (use numpy.ascontiguousarray)");
  }
  const py::ssize_t rows = array.shape(0);
  const py::ssize_t cols = array.shape(1);
  // Sides are bounded before the int32_t casts below, so a shape such as (0, 10), or a side above
  // RIDGEKIT_MAX_IMAGE_SIDE, raises instead of being narrowed.
  if (rows < 1 || cols < 1 || rows > RIDGEKIT_MAX_IMAGE_SIDE || cols > RIDGEKIT_MAX_IMAGE_SIDE) {
    throw py::value_error(what + ": image of " + std::to_string(rows) + " x " + std::to_string(cols) +
                          " pixels; rows and columns must lie within 1 and " + std::to_string(RIDGEKIT_MAX_IMAGE_SIDE));
  }
  imagefile::GreyImage image(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
  std::memcpy(image.pixels.data(), array.data(), image.pixels.size());
  return image;
}

py::array_t<uint8_t> arrayFromImage(const imagefile::GreyImage& image) {
  // A freshly allocated (rows, cols) array that owns its memory, so it stays valid after the image
  // it was copied from is gone.
  py::array_t<uint8_t> out({static_cast<py::ssize_t>(image.rows), static_cast<py::ssize_t>(image.cols)});
  std::memcpy(out.mutable_data(), image.pixels.data(), image.pixels.size());
  return out;
}

// One item of a batch: an image in memory, or a file read by the worker.
struct BatchItem {
  std::string path;  // empty for an image in memory
  imagefile::GreyImage image;
};

// Strings, bytes and os.PathLike objects become paths that the workers read later; anything else
// must pass imageFromArray now. Either way the work happens here, while the interpreter lock is
// held.
std::vector<BatchItem> batchItems(const py::iterable& images) {
  std::vector<BatchItem> items;
  py::object pathLike = py::module_::import("os").attr("PathLike");
  for (const py::handle item : images) {
    BatchItem b;
    // The label is the item's position in the input, so the third element is reported as "image
    // 2".
    const std::string what = "image " + std::to_string(items.size());
    if (py::isinstance<py::str>(item) || py::isinstance<py::bytes>(item) || py::isinstance(item, pathLike)) {
      b.path = pathText(py::reinterpret_borrow<py::object>(item));
    } else {
      b.image = imageFromArray(item, what);
    }
    items.push_back(std::move(b));
  }
  return items;
}

// None falls back to the tools default; an explicit value outside 1..64, such as 0 or 100, raises
// ValueError before any work starts.
int32_t threadCount(std::optional<int> threads) {
  if (!threads) return tools::defaultThreadCount();
  if (*threads < 1 || *threads > 64) throw py::value_error("threads must lie within 1 and 64");
  return *threads;
}

// Reads (when a file), prepares and computes the features of every item on
// `threads` workers, each into its own row, as the command's batches do
// (grey palettes applied, no progress bar). Throws LibraryError naming the
// first failing item in list order.
using Prepare = tools::ImagePreparer;

// An in-memory item is labelled "image i" and the job points at that item's own image, so the
// items vector must outlive the jobs. A file item passes its path as the name and nullptr as the
// image.
tools::FeatureJob jobOf(const BatchItem& item, std::size_t index, Prepare prepare) {
  if (item.path.empty()) return {"image " + std::to_string(index), std::move(prepare), &item.image};
  return {item.path, std::move(prepare), nullptr};
}

// Only the table and the error text are kept from the job runner; the rows and cols it fills are
// dropped. A failure becomes a LibraryError carrying the runner's message.
void featuresOfJobs(const std::vector<tools::FeatureJob>& jobs, int32_t threads, model::FeatureTable& table) {
  std::vector<int32_t> rows;
  std::vector<int32_t> cols;
  std::string error;
  if (!tools::computeFeatureJobs(jobs, threads, "", table, rows, cols, error)) throw LibraryError(error);
}

// Every item shares the same preparer and is placed at its own index, so items and jobs keep the
// same order.
void featuresOf(const std::vector<BatchItem>& items, int32_t threads, const Prepare& prepare,
                model::FeatureTable& table) {
  std::vector<tools::FeatureJob> jobs;
  jobs.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) jobs.push_back(jobOf(items[i], i, prepare));
  featuresOfJobs(jobs, threads, table);
}

// The dpi is captured by value, so each job holds a self-contained preparer. It hands the image's
// pixels and size to resampleForFeatures, which fills px, r and c.
Prepare atDpi(int32_t dpi) {
  return [dpi](const imagefile::GreyImage& in, std::vector<uint8_t>& px, int32_t& r, int32_t& c) {
    return scoring::resampleForFeatures(in.pixels.data(), in.rows, in.cols, dpi, px, r, c);
  };
}

// Both bounds are inclusive, so kMinDpi and kMaxDpi themselves are accepted.
void checkDpi(int dpi) {
  if (dpi < scoring::kMinDpi || dpi > scoring::kMaxDpi) {
    throw py::value_error("dpi must lie within " + std::to_string(scoring::kMinDpi) + " and " +
                          std::to_string(scoring::kMaxDpi) + ", got " + std::to_string(dpi));
  }
}

// With single set the sample axis is dropped: one image gives shape (kFeatureCount,), while a
// batch of 3 gives (3, kFeatureCount). The copy length is values.size(), so the table must hold
// exactly samples × kFeatureCount values.
py::array_t<int32_t> featureArray(const model::FeatureTable& table, bool single) {
  std::vector<py::ssize_t> shape;
  if (!single) shape.push_back(table.samples);
  shape.push_back(model::kFeatureCount);
  py::array_t<int32_t> out(shape);
  std::memcpy(out.mutable_data(), table.values.data(), table.values.size() * sizeof(int32_t));
  return out;
}

// ---- images and features --------------------------------------------------

py::array_t<uint8_t> readImage(const py::object& path) {
  // The path is decoded before the interpreter lock is released, because pathText calls into
  // Python.
  const std::string name = pathText(path);
  imagefile::GreyImage image;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    if (!imagefile::loadGreyImage(name, image)) failWithPending("");
  }
  // The array is built after the inner scope ends, once the interpreter lock is held again.
  return arrayFromImage(image);
}

void writeImage(const py::object& path, const py::handle& array) {
  const std::string name = pathText(path);
  // The array is checked and copied before the release below, which lasts for the rest of the
  // function.
  const imagefile::GreyImage image = imageFromArray(array, "write_image");
  // Destruction runs in reverse order, so when saving fails and throws, the library lock is freed
  // first and the interpreter lock is re-taken before the exception reaches pybind11.
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> hold(libraryLock());
  if (!imagefile::saveGreyImage(name, image)) failWithPending("");
}

py::array_t<int32_t> features(const py::object& image, int dpi) {
  checkDpi(dpi);
  // The single image is wrapped in a one-element tuple, so it takes the same path as a batch and
  // runs on one worker.
  std::vector<BatchItem> items = batchItems(py::make_tuple(image));
  model::FeatureTable table;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    featuresOf(items, 1, atDpi(dpi), table);
  }
  return featureArray(table, true);
}

py::array_t<int32_t> featuresBatch(const py::iterable& images, std::optional<int> threads, int dpi) {
  // Argument checks and array copies all finish before the lock is taken, so a bad argument raises
  // without touching the library.
  checkDpi(dpi);
  const int32_t workers = threadCount(threads);
  std::vector<BatchItem> items = batchItems(images);
  model::FeatureTable table;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    featuresOf(items, workers, atDpi(dpi), table);
  }
  return featureArray(table, false);
}

// ---- model key ------------------------------------------------------------

// The key pair a model is read or written under: None (the one in use), a
// key file (like --model-key) or 48 bytes (32 of key, 16 of check value).
std::optional<model::ModelKey> keyFrom(const py::object& key) {
  // None leaves the pair in use untouched; KeyScope then neither sets nor restores anything.
  if (key.is_none()) return std::nullopt;
  model::ModelKey pair;
  if (py::isinstance<py::bytes>(key) || py::isinstance<py::bytearray>(key)) {
    const std::string bytes = py::bytes(key).cast<std::string>();
    // The length must equal the combined size of the key and check fields.
    if (bytes.size() != pair.key.size() + pair.check.size()) {
      throw py::value_error("key: expected 48 bytes (32 of key, then 16 of check value), got " +
                            std::to_string(bytes.size()));
    }
    // The first key.size() bytes fill the key and the remaining bytes fill the check value.
    std::memcpy(pair.key.data(), bytes.data(), pair.key.size());
    std::memcpy(pair.check.data(), bytes.data() + pair.key.size(), pair.check.size());
    return pair;
  }
  // Any other object is taken as a path to a key file. A failed read raises "key: " followed by
  // the pending error text.
  const std::string file = pathText(key);
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> hold(libraryLock());
  if (!model::readModelKeyFile(file, pair)) failWithPending("key");
  return pair;
}

// Uses `pair` (when given) for the scope, then restores the pair in use before.
class KeyScope {
 public:
  // The previous pair is read before setModelKey runs, so the destructor can put it back. Every
  // user builds a KeyScope after taking the library lock, so both the swap and the restore happen
  // while no other library call runs.
  explicit KeyScope(const std::optional<model::ModelKey>& pair) : previous_(model::currentModelKey()), set_(pair) {
    if (pair) model::setModelKey(*pair);
  }
  ~KeyScope() {
    if (set_) model::setModelKey(previous_);
  }
  // Copying is deleted because a copy would restore the previous pair a second time.
  KeyScope(const KeyScope&) = delete;
  KeyScope& operator=(const KeyScope&) = delete;

 private:
  model::ModelKey previous_;
  bool set_;
};

// ---- the scorer -----------------------------------------------------------

class Scorer {
 public:
  Scorer(const py::object& path, const py::object& key) {
    path_ = pathText(path);
    const auto pair = keyFrom(key);
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    // The given key is in use only while the file is loaded; once construction ends the earlier
    // pair is back, and the decoded contents stay in contents_.
    const KeyScope scope(pair);
    if (!model::loadModelFileContents(path_, model::ModelSections{}, contents_)) failWithPending("");
    // Limits are required because fitted() dereferences contents_.limits for every score call.
    if (!contents_.limits) throw LibraryError(path_ + " holds no size limits, so no image size can be scored");
  }

  // Confirms that the file holds the chosen model, so scoresOf can dereference it. An unknown name
  // raises ValueError, and a model the file lacks raises LibraryError.
  int32_t selector(const std::string& model) const {
    if (model == "mlp") {
      if (!contents_.mlp) throw LibraryError(path_ + " holds no MLP model");
      return scoring::kSelectMlp;
    }
    if (model == "svm") {
      if (!contents_.svm) throw LibraryError(path_ + " holds no SVM scorer");
      return scoring::kSelectSvm;
    }
    throw py::value_error("model must be 'mlp' or 'svm', got '" + model + "'");
  }

  // Static, and captures the limits by value, so the evaluate helper can build one preparer per
  // image, each at its own dpi.
  static Prepare fittedAt(int32_t dpi, const model::SizeLimits& limits) {
    return [dpi, limits](const imagefile::GreyImage& in, std::vector<uint8_t>& px, int32_t& r, int32_t& c) {
      return scoring::prepareForModel(in.pixels.data(), in.rows, in.cols, dpi, limits, px, r, c);
    };
  }
  Prepare fitted(int32_t dpi) const { return fittedAt(dpi, *contents_.limits); }

  // Every score starts at -1, so any entry the scorer leaves unwritten stays -1. Failure is
  // detected through the error registry rather than a return value: a nonzero current error raises
  // "scoring: " followed by its text.
  std::vector<int32_t> scoresOf(model::FeatureTable& table, int32_t which) const {
    std::vector<int32_t> scores(static_cast<std::size_t>(table.samples), -1);
    if (which == scoring::kSelectSvm) {
      scoring::svmScore(table, *contents_.svm, scores.data());
    } else {
      scoring::mlpScore(table, *contents_.mlp, scores.data());
    }
    if (base::currentError() != 0) failWithPending("scoring");
    return scores;
  }

  // Checks and copies run under the interpreter lock; the release covers the rest of the function.
  // The one image fills row 0, so front() is its score.
  int32_t score(const py::object& image, int dpi, const std::string& model) {
    checkDpi(dpi);
    const int32_t which = selector(model);
    std::vector<BatchItem> items = batchItems(py::make_tuple(image));
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    model::FeatureTable table;
    featuresOf(items, 1, fitted(dpi), table);
    return scoresOf(table, which).front();
  }

  // Returns a 1-D int32 array with one score per input, in input order.
  py::array_t<int32_t> scoreBatch(const py::iterable& images, std::optional<int> threads, int dpi,
                                  const std::string& model) {
    checkDpi(dpi);
    const int32_t which = selector(model);
    const int32_t workers = threadCount(threads);
    std::vector<BatchItem> items = batchItems(images);
    std::vector<int32_t> scores;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> hold(libraryLock());
      model::FeatureTable table;
      featuresOf(items, workers, fitted(dpi), table);
      scores = scoresOf(table, which);
    }
    py::array_t<int32_t> out(static_cast<py::ssize_t>(scores.size()));
    std::memcpy(out.mutable_data(), scores.data(), scores.size() * sizeof(int32_t));
    return out;
  }

  // Reads the manifest, computes the features once, then scores them with each model the file
  // holds (MLP first, then SVM) and measures PAD metrics at kScoreThreshold. The result maps "MLP"
  // and "SVM" to dicts.
  py::dict evaluate(const py::object& manifest, std::optional<int> threads, int dpi) {
    checkDpi(dpi);
    const int32_t workers = threadCount(threads);
    const std::string manifestPath = pathText(manifest);
    struct Run {
      std::string name;
      bool svm;
      std::vector<int32_t> scores;
      tools::PadMetrics metrics;
      bool complete = false;
    };
    std::vector<Run> runs;
    std::vector<tools::ManifestEntry> entries;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> hold(libraryLock());
      std::string error;
      if (!tools::readManifest(manifestPath, entries, error)) throw LibraryError(error);
      std::vector<BatchItem> items;
      for (const tools::ManifestEntry& e : entries) {
        BatchItem b;
        b.path = e.path;
        items.push_back(std::move(b));
      }
      // Each image at its manifest row's resolution, else `dpi`; fitted like score().
      std::vector<int32_t> dpis;
      // A manifest row with dpi 0 uses the argument, for example 500; a row giving 1000 uses 1000.
      for (const tools::ManifestEntry& e : entries) dpis.push_back(e.dpi != 0 ? e.dpi : dpi);
      const model::SizeLimits limits = *contents_.limits;
      model::FeatureTable table;
      featuresOfEach(items, workers, dpis, limits, table);
      // A run's complete flag starts false and stays false unless the metrics are computed.
      if (contents_.mlp) runs.push_back({"MLP", false, {}, {}});
      if (contents_.svm) runs.push_back({"SVM", true, {}, {}});
      for (Run& run : runs) {
        run.scores = scoresOf(table, run.svm ? scoring::kSelectSvm : scoring::kSelectMlp);
        std::vector<tools::ScoredSample> samples;
        // scores[i] is paired with entries[i], which relies on the table rows following the
        // manifest order.
        for (std::size_t i = 0; i < entries.size(); ++i)
          samples.push_back({run.scores[i], entries[i].label, entries[i].material});
        run.complete = tools::computePadMetrics(samples, scoring::kScoreThreshold, run.metrics);
      }
    }
    py::dict out;
    for (const Run& run : runs) {
      py::dict d;
      py::array_t<int32_t> scores(static_cast<py::ssize_t>(run.scores.size()));
      std::memcpy(scores.mutable_data(), run.scores.data(), run.scores.size() * sizeof(int32_t));
      d["scores"] = scores;
      d["threshold"] = scoring::kScoreThreshold;
      int32_t live = 0;
      // Only rows labelled 1 count as live; every other row is counted among the attacks.
      for (const tools::ManifestEntry& e : entries) live += e.label == 1 ? 1 : 0;
      d["live"] = live;
      d["attacks"] = static_cast<int32_t>(entries.size()) - live;
      // When the metrics were not computed, the dict holds only scores, threshold, live and
      // attacks.
      if (run.complete) {
        const tools::PadMetrics& m = run.metrics;
        py::dict apcer;
        // APCER is keyed by material name, with one rate for each material the metrics report.
        for (const tools::MaterialRate& r : m.apcerByMaterial) apcer[py::str(r.material)] = r.rate();
        d["apcer"] = apcer;
        d["apcer_worst"] = m.apcerWorst;
        d["apcer_all"] = m.apcerPooled;
        d["bpcer"] = m.bpcer;
        d["ace"] = m.ace;
        d["bpcer_at_apcer_5"] = m.bpcerAtApcer5;
        d["bpcer_at_apcer_1"] = m.bpcerAtApcer1;
        d["eer"] = m.eer;
        d["eer_threshold"] = m.eerThreshold;
      }
      out[py::str(run.name)] = d;
    }
    return out;
  }

  // Like featuresOf, each image at its own resolution, fitted to `limits`.
  static void featuresOfEach(const std::vector<BatchItem>& items, int32_t threads, const std::vector<int32_t>& dpis,
                             const model::SizeLimits& limits, model::FeatureTable& table) {
    std::vector<tools::FeatureJob> jobs;
    jobs.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) jobs.push_back(jobOf(items[i], i, fittedAt(dpis[i], limits)));
    featuresOfJobs(jobs, threads, table);
  }

  const std::string& path() const { return path_; }
  // The tuple order is (minRows, maxRows, minCols, maxCols), the same order train reports.
  py::tuple limits() const {
    const model::SizeLimits& l = *contents_.limits;
    return py::make_tuple(l.minRows, l.maxRows, l.minCols, l.maxCols);
  }
  // Lists the models in the fixed order mlp, then svm, using the names that selector accepts.
  std::vector<std::string> models() const {
    std::vector<std::string> out;
    if (contents_.mlp) out.push_back("mlp");
    if (contents_.svm) out.push_back("svm");
    return out;
  }

 private:
  // Kept so that error messages can name the model file.
  std::string path_;
  // The loaded sections; mlp, svm and limits are each checked before use, and limits always holds
  // a value once the constructor has returned.
  model::ModelFileContents contents_;
};

// Trains like `ridgekit train`: the options are the command's, so they are
// checked and take their defaults the same way.
py::dict train(const py::object& manifest, const py::object& out, const py::dict& options, const py::object& key) {
  // The options dict is turned into a command line. A key such as "a_b" becomes "--a-b". None is
  // skipped. True gives a bare flag and False is omitted (bools are tested before the generic
  // case, so True never becomes "True"). Lists and tuples are joined with commas, so [1, 2] gives
  // "1,2". Anything else is passed through str().
  std::vector<std::string> argv;
  for (const auto& item : options) {
    const std::string name = "--" + py::str(item.first).cast<std::string>();
    std::string dashed = name;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    if (item.second.is_none()) continue;
    if (py::isinstance<py::bool_>(item.second)) {
      if (item.second.cast<bool>()) argv.push_back(dashed);
      continue;
    }
    if (py::isinstance<py::list>(item.second) || py::isinstance<py::tuple>(item.second)) {
      std::string joined;
      for (const py::handle v : item.second) joined += (joined.empty() ? "" : ",") + py::str(v).cast<std::string>();
      argv.push_back(dashed);
      argv.push_back(joined);
      continue;
    }
    argv.push_back(dashed);
    argv.push_back(py::str(item.second).cast<std::string>());
  }
  const std::string manifestPath = pathText(manifest);
  const std::string outPath = pathText(out);
  const auto pair = keyFrom(key);
  std::set<std::string> valued = tools::trainingValuedOptions();
  std::set<std::string> flags = tools::trainingFlagOptions();
  // "--samples" is accepted as a flag here alone; after parsing, its presence sets keepSamples,
  // and the feature table is then written into the output file.
  flags.insert("--samples");
  tools::Args args(argv, valued, flags);
  if (!args.ok()) throw py::value_error("train: " + args.error());
  // Any positional argument left over, meaning a value that no option took, raises ValueError.
  if (!args.positional().empty()) throw py::value_error("train: unexpected option value " + args.positional().front());
  tools::TrainingSetup setup;
  std::string error;
  if (!tools::parseTrainingOptions(args, setup, error)) throw py::value_error("train: " + error);
  setup.request.keepSamples = args.has("--samples");

  py::dict report;
  std::vector<tools::ManifestEntry> entries;
  scoring::TrainedModels trained;
  model::SizeLimits limits;
  model::FeatureTable table;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    // Declared after the lock, so it is destroyed first: the earlier pair is restored before the
    // library lock and interpreter lock are given back, and both reading and writing run under the
    // given pair.
    const KeyScope scope(pair);
    if (!tools::readManifest(manifestPath, entries, error)) throw LibraryError(error);
    tools::SampleTable samples;
    if (!tools::computeSamples(entries, setup.samples, samples, error)) throw LibraryError(error);
    // One entry of 1 for each manifest row, passed as the third argument to trainOnEntries.
    const std::vector<uint8_t> all(entries.size(), 1);
    if (!tools::trainOnEntries(samples, tools::groupNumbers(entries), all, setup, "train", trained, limits, &table)) {
      failWithPending("train");
    }
    if (!scoring::writeTrainedModels(outPath, limits, trained, setup.request.keepSamples ? &table : nullptr)) {
      failWithPending("train");
    }
  }
  // The report is built after the interpreter lock is taken back, because it creates Python
  // objects.
  report["model"] = outPath;
  report["images"] = entries.size();
  report["samples"] = table.samples;
  report["limits"] = py::make_tuple(limits.minRows, limits.maxRows, limits.minCols, limits.maxCols);
  if (trained.mlp) {
    py::dict mlp;
    mlp["inputs"] = trained.mlp->inputs;
    mlp["hidden"] = trained.mlp->hidden;
    // Selection details appear only when candidates were tried; the training-accuracy figures are
    // reported either way.
    if (!trained.mlpSelection.tried.empty()) {
      const scoring::MlpCandidate& best = trained.mlpSelection.best;
      mlp["weight_decay"] = best.decay;
      mlp["epochs"] = best.epochs;
      mlp["balanced_accuracy"] = best.balancedAccuracy;
    }
    mlp["training_accuracy"] = trained.mlpReport.integerAccuracy;
    mlp["training_accuracy_float"] = trained.mlpReport.floatAccuracy;
    mlp["largest_score_change"] = trained.mlpReport.maxScoreDifference;
    report["mlp"] = mlp;
  }
  if (trained.svm) {
    py::dict svm;
    svm["cost"] = trained.grid.best.cost;
    svm["gamma"] = trained.grid.best.gamma;
    svm["balanced_accuracy"] = trained.grid.best.balancedAccuracy;
    svm["support_vectors"] = trained.svm->model->l;
    report["svm"] = svm;
  }
  return report;
}

// ---- simulated readers ----------------------------------------------------

// Simulated readers attached at indices 0..count-1, on a simulated clock and
// with scratch folders for their settings, until close(). The clock and the
// folders are process-wide, so one bay at a time.
class SimulatedReaders;
// Points at the one attached bay, or is null when none is attached; close and attached compare it
// with this, so a closed bay can be told apart from the live one.
SimulatedReaders*& currentBay() {
  static SimulatedReaders* bay = nullptr;
  return bay;
}

class SimulatedReaders {
 public:
  // The count must lie within 1..kSimReaderSlots, and a second bay raises until the first is
  // closed. Setup runs in order: scratch folders, then the clock source, then readers at indices
  // 0..count-1; currentBay is set last.
  explicit SimulatedReaders(int count) {
    if (count < 1 || count > sim::kSimReaderSlots) {
      throw py::value_error("count must lie within 1 and " + std::to_string(sim::kSimReaderSlots));
    }
    if (currentBay() != nullptr) throw LibraryError("simulated readers are attached already; close() them first");
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    scratch_ = std::make_unique<tools::ScratchFolders>();
    useClock_ = std::make_unique<platform::ScopedTimeSource>(clock_);
    for (int i = 0; i < count; ++i) bay_.attach(static_cast<uint16_t>(i));
    count_ = count;
    currentBay() = this;
  }
  // close returns at once for a bay that is no longer current, so closing explicitly and then
  // destroying is harmless.
  ~SimulatedReaders() { close(); }
  SimulatedReaders(const SimulatedReaders&) = delete;
  SimulatedReaders& operator=(const SimulatedReaders&) = delete;

  // Tears down in the reverse of the constructor's order, with the open readers closed first,
  // while the library lock is held.
  void close() {
    if (currentBay() != this) return;
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    closeReaders();
    bay_.detachAll();
    useClock_.reset();
    scratch_.reset();
    currentBay() = nullptr;
  }

  int count() const { return count_; }
  bool attached() const { return currentBay() == this; }
  sim::SimReaderBay& bay() { return bay_; }
  platform::SimulatedClock& clock() { return clock_; }

  // Readers opened from this bay and still open, closed before the bay goes.
  std::map<const void*, std::function<void()>> closers;

 private:
  void closeReaders() {
    // A copy is iterated because each closer erases its own entry from closers; iterating the map
    // itself would use an invalidated iterator.
    const auto open = closers;  // each closer removes itself
    for (const auto& entry : open) entry.second();
    closers.clear();
  }
  // Declared first, so it is destroyed after useClock_, which was constructed from it.
  platform::SimulatedClock clock_;
  std::unique_ptr<tools::ScratchFolders> scratch_;
  std::unique_ptr<platform::ScopedTimeSource> useClock_;
  sim::SimReaderBay bay_;
  int count_ = 0;
};

py::list listReaders() {
  py::list out;
  std::vector<std::pair<int32_t, std::string>> found;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    // A fresh handle is made only for listing. It is destroyed before the status is checked, so a
    // failed listing does not keep it.
    ReaderHandle* h = nullptr;
    if (CreateReaderHandle(0, &h) != 0 || h == nullptr) throw LibraryError("cannot create a reader handle");
    int32_t count = 0;
    const DeviceInfo* list = nullptr;
    const int32_t status = h->ops->Enumerate(h, &count, &list);
    if (status == ReaderStatusOk && list != nullptr) {
      for (int32_t i = 0; i < count; ++i) {
        // strnlen caps the identifier at 16 bytes, so it is copied correctly even without a
        // terminator.
        found.emplace_back(list[i].position, std::string(list[i].identifier, strnlen(list[i].identifier, 16)));
      }
    }
    DestroyReaderHandle(h);
    // A successful status with a null list gives an empty result, not an error.
    if (status != ReaderStatusOk)
      throw LibraryError("listing the readers failed (status " + std::to_string(status) + ")");
  }
  for (const auto& [position, identifier] : found) {
    py::dict d;
    d["position"] = position;
    d["identifier"] = identifier;
    out.append(d);
  }
  return out;
}

// Accepts "live" or one of the artificial material names; an unknown name raises ValueError
// listing every known name.
sim::Material materialFrom(const std::string& name) {
  if (name == "live") return sim::Material::kLive;
  for (const sim::Material m : sim::kArtificialMaterials) {
    if (name == sim::materialName(m)) return m;
  }
  std::string known = "live";
  for (const sim::Material m : sim::kArtificialMaterials) known += std::string(", ") + sim::materialName(m);
  throw py::value_error("unknown material '" + name + "' (known: " + known + ")");
}

// A simulated reader opened through the library's public reader operations.
class SimulatedReader {
 public:
  // Opens the reader at this index through the public handle operations. If opening fails, the
  // handle is destroyed before throwing. The width and height from the properties size every
  // capture buffer.
  SimulatedReader(SimulatedReaders& bay, int index) : bay_(&bay), index_(index) {
    if (!bay.attached()) throw LibraryError("the simulated readers were closed");
    if (index < 0 || index >= bay.count()) {
      throw py::index_error("reader index " + std::to_string(index) + " outside 0.." + std::to_string(bay.count() - 1));
    }
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    reader_ = bay.bay().at(static_cast<uint16_t>(index));
    sensor_ = bay.bay().sensorAt(static_cast<uint16_t>(index));
    if (CreateReaderHandle(0, &handle_) != 0 || handle_ == nullptr) throw LibraryError("cannot create a reader handle");
    const int32_t opened = handle_->ops->Open(handle_, index, 0);
    if (opened != ReaderStatusOk) {
      DestroyReaderHandle(handle_);
      handle_ = nullptr;
      throw LibraryError("cannot open simulated reader " + std::to_string(index) + ": " +
                         tools::captureStatusText(opened) + " (status " + std::to_string(opened) + ")");
    }
    ReaderProperties props{};
    handle_->ops->GetProperties(handle_, &props);
    width_ = props.width;
    height_ = props.height;
    // Registers a closer so that closing the bay closes this reader first; closeLocked removes the
    // entry again.
    bay.closers[this] = [this] { closeLocked(); };
  }
  ~SimulatedReader() { close(); }
  SimulatedReader(const SimulatedReader&) = delete;
  SimulatedReader& operator=(const SimulatedReader&) = delete;

  // Takes the library lock and then closes. The bay's closers already run under that lock, so they
  // call closeLocked directly; calling close would lock the non-recursive mutex a second time.
  void close() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(libraryLock());
    closeLocked();
  }

  // Arguments are checked before any library work. The sequence sets the finger on the sensor,
  // places it, captures and lifts it; the status is checked only after the lift, so a failed
  // capture still leaves the finger lifted.
  py::array_t<uint8_t> capture(uint64_t finger, uint64_t impression, const std::string& material, int timeoutMs,
                               int quality) {
    if (timeoutMs < 1 || timeoutMs > 600000) throw py::value_error("timeout_ms must lie within 1 and 600000");
    if (quality < 0 || quality > 100) throw py::value_error("quality must lie within 0 and 100");
    const sim::Material kind = materialFrom(material);
    // The rows are height_ and the columns width_, so the buffer holds one full frame for
    // CaptureLoopToContext.
    imagefile::GreyImage image(height_, width_);
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> hold(libraryLock());
      // Raises for a reader that has been closed, either directly or by closing its bay.
      if (handle_ == nullptr) throw LibraryError("the reader is closed");
      sensor_->setFinger(finger, sim::Placement{}, impression, kind);
      reader_->placeFinger();
      const int32_t status = handle_->ops->CaptureLoopToContext(
          handle_, image.pixels.data(), static_cast<uint32_t>(timeoutMs), nullptr, nullptr, quality);
      reader_->liftFinger();
      if (status != ReaderStatusOk) {
        throw LibraryError("capture: " + tools::captureStatusText(status) + " (status " + std::to_string(status) + ")");
      }
    }
    return arrayFromImage(image);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int index() const { return index_; }

 private:
  void closeLocked() {
    // A null handle means the reader is already closed, so a repeated close, or the destructor
    // after close, does nothing.
    if (handle_ == nullptr) return;
    // Erasing during the bay's own loop is harmless, because closeReaders iterates a copy of the
    // map.
    bay_->closers.erase(this);
    handle_->ops->Close(handle_);
    DestroyReaderHandle(handle_);
    handle_ = nullptr;
  }
  // Stays valid because the binding's keep_alive<1, 2> keeps the bay's Python object alive for as
  // long as the reader lives.
  SimulatedReaders* bay_;
  int index_;
  std::shared_ptr<sim::SimReader> reader_;
  std::shared_ptr<sim::SimSensor> sensor_;
  ReaderHandle* handle_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

PYBIND11_MODULE(_ridgekit, m) {
  m.doc() = "ridgekit's compiled core; use the package ridgekit.";
  // Static, so the exception type lives for the whole process; Python sees it as ridgekit's Error,
  // a subclass of RuntimeError.
  static py::exception<LibraryError> error(m, "Error", PyExc_RuntimeError);
  // Only LibraryError is caught here; other exceptions escape this translator and reach pybind11's
  // own, so type_error and value_error still arrive as TypeError and ValueError.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const LibraryError& e) {
      error(e.what());
    }
  });
  m.attr("FEATURE_COUNT") = model::kFeatureCount;
  m.attr("SCORE_THRESHOLD") = scoring::kScoreThreshold;
  m.attr("MAX_IMAGE_SIDE") = RIDGEKIT_MAX_IMAGE_SIDE;

  m.def("library_default_model_path", [] { return scoring::bundledModelPath(); });
  m.def("library_model_path", [](const std::string& name) { return scoring::bundledModelPath(name); });
  m.def("simulated_model_name", [] { return std::string(sim::kSimulatedReaderModel); });
  m.def("read_image", &readImage, py::arg("path"));
  m.def("write_image", &writeImage, py::arg("path"), py::arg("image"));
  // Every dpi argument defaults to 500 and is checked by checkDpi inside the call.
  m.def("features", &features, py::arg("image"), py::arg("dpi") = 500);
  m.def("features_batch", &featuresBatch, py::arg("images"), py::arg("threads") = py::none(), py::arg("dpi") = 500);
  m.def("default_thread_count", &tools::defaultThreadCount);
  m.def("train", &train, py::arg("manifest"), py::arg("out"), py::arg("options"), py::arg("key") = py::none());

  py::class_<Scorer>(m, "Scorer")
      .def(py::init<const py::object&, const py::object&>(), py::arg("path"), py::arg("key") = py::none())
      .def("score", &Scorer::score, py::arg("image"), py::arg("dpi") = 500, py::arg("model") = "mlp")
      .def("score_batch", &Scorer::scoreBatch, py::arg("images"), py::arg("threads") = py::none(), py::arg("dpi") = 500,
           py::arg("model") = "mlp")
      .def("evaluate", &Scorer::evaluate, py::arg("manifest"), py::arg("threads") = py::none(), py::arg("dpi") = 500)
      .def_property_readonly("path", &Scorer::path)
      .def_property_readonly("limits", &Scorer::limits)
      .def_property_readonly("models", &Scorer::models);

  py::class_<SimulatedReaders>(m, "SimulatedReaders")
      .def(py::init<int>(), py::arg("count") = 1)
      .def("close", &SimulatedReaders::close)
      .def_property_readonly("count", &SimulatedReaders::count)
      .def_property_readonly("attached", &SimulatedReaders::attached);
  // keep_alive<1, 2> ties the readers argument's lifetime to the new reader object, so its bay_
  // pointer stays valid.
  py::class_<SimulatedReader>(m, "SimulatedReader")
      .def(py::init<SimulatedReaders&, int>(), py::arg("readers"), py::arg("index"), py::keep_alive<1, 2>())
      .def("capture", &SimulatedReader::capture, py::arg("finger") = 1, py::arg("impression") = 1,
           py::arg("material") = "live", py::arg("timeout_ms") = 10000, py::arg("quality") = 50)
      .def("close", &SimulatedReader::close)
      .def_property_readonly("width", &SimulatedReader::width)
      .def_property_readonly("height", &SimulatedReader::height)
      .def_property_readonly("index", &SimulatedReader::index);
  m.def("list_readers", &listReaders);
}
