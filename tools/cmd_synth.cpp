// `ridgekit synth`: writes synthetic fingerprint images with their ground
// truth and a manifest, for training, tests and demonstrations.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_routines.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "sim/synth.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/feature_batch.h"
#include "tools/image_errors.h"

namespace ridgekit::tools {
namespace {

constexpr char kUsage[] =
    "usage: ridgekit synth --count N --out DIR [--seed S] [--class live|artificial|both]\n"
    "                      [--sensor STYLE[,STYLE...]] [--materials M[,M...]]\n"
    "                      [--impressions I] [--threads T]\n"
    "\n"
    "Writes N synthetic fingerprints (8-bit grey PNG; 300 x 400 pixels at 500 dpi\n"
    "for the default sensor style) into DIR, each with a ground-truth file, and a\n"
    "manifest.csv with one row per image: file, label (1 live, 0 artificial),\n"
    "material, seed, finger id, ground truth, sensor style and group (the finger id).\n"
    "A row's seed, material and sensor alone give its image again; its finger id names the\n"
    "finger, whose ridges and pores every impression of it shares. The ground-truth\n"
    "file holds the ridge angle (degrees), foreground and ridge period of every\n"
    "15 x 15 block, and the pores drawn. The same seed and options give the same\n"
    "files on every machine.\n"
    "\n"
    "With --impressions I, each of the N fingers (or replicas) is captured I times,\n"
    "placed, pressed, moistened and lit anew each time, as real sets hold several\n"
    "impressions of every finger: images FINGER_IMPRESSION.png (000001_1.png,\n"
    "000001_2.png, ...), the rows of one finger sharing its group, and a last manifest\n"
    "column 'impression' (1..I); a row's seed, material, sensor and impression give\n"
    "its image again.\n"
    "\n"
    "  --count N      number of fingers and replicas, 1 to 100000 (images: N x I)\n"
    "  --out DIR      output folder (created when missing)\n"
    "  --seed S       run seed, 0 to 9223372036854775807 (default 1)\n"
    "  --class C      live, artificial (replicas of the materials in turn)\n"
    "                 or both (live and artificial alternately; default)\n"
    "  --sensor S     sensor styles, taken in turn (default reader):\n"
    "                 reader         the simulated reader's glass, 300 x 400 at 500 dpi\n"
    "                 optical-grey   grey background, vignetting, 312 x 372 at 569 dpi\n"
    "                 optical-white  saturated white background, 388 x 374 at 500 dpi\n"
    "                 optical-long   tall frame, 296 x 560 at 569 dpi\n"
    "                 capacitive     capacitive-like tone with banding, 256 x 360 at 500 dpi\n"
    "  --materials M  replica materials, taken in turn (default all): glossy, cast,\n"
    "                 printed, gelatine, latex, silicone, clay, wood_glue\n"
    "  --impressions I\n"
    "                 impressions of each finger, 1 to 100 (default 1: one image per\n"
    "                 finger, named synth_NNNNNN.png); N x I at most 100000\n"
    "  --threads T    worker threads, 1 to 64 (default 1); output does not depend on it\n"
    "  --help         this text\n";

// A run this large would take hours and gigabytes; larger ones are surely typos.
constexpr int64_t kMaxCount = 100000;
// Real sets hold 3 to 10 impressions of a finger; a hundred is plenty.
constexpr int64_t kMaxImpressions = 100;

// Writes `text` to `path` complete or not at all.
bool writeTextFile(const std::string& path, const std::string& text, std::string* error) {
  // Open, write and commit are chained by `||`, so nothing is written after a failed open and
  // nothing is committed after a short write. `errno` then describes whichever call failed last.
  base::AtomicFile file(path);
  if (!file.open() || std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.commit()) {
    *error = "synth: cannot write file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// synth_000001 for lone impressions; 000001_1 (finger, impression, both from
// 1) for several, the <finger>_<impression> form that keeps a finger's
// impressions in one group wherever a manifest's groups are read from names.
std::string fileStem(int64_t finger, int64_t impression, int64_t impressions) {
  // 48 bytes hold "synth_" or the underscore form with two full 64-bit numbers, so `snprintf`
  // cannot truncate a name here.
  char name[48];
  if (impressions == 1) {
    // Numbers shown start from 1 and are padded to six digits, which covers the 100000 limit.
    // Finger 0 alone gives synth_000001; finger 11, impression 2 of several, gives 000012_3.
    std::snprintf(name, sizeof name, "synth_%06lld", static_cast<long long>(finger) + 1);
  } else {
    std::snprintf(name, sizeof name, "%06lld_%lld", static_cast<long long>(finger) + 1,
                  static_cast<long long>(impression) + 1);
  }
  return name;
}

// Checks every option, creates the folder and writes a header-only manifest. It then makes images
// in batches of `--threads` samples and writes each sample's PNG, ground truth and manifest row in
// index order, so the files do not depend on the thread count. Returns 0, or the `fail` status on
// the first error.
int runSynth(const std::vector<std::string>& arguments) {
  Args args(arguments,
            {"--count", "--seed", "--class", "--out", "--threads", "--sensor", "--materials", "--impressions"}, {});
  // The default 0 lies below the minimum of 1, so `--count` has no usable default; its absence is
  // caught by the `has` check below.
  const int64_t fingers = args.integer("--count", 0, 1, kMaxCount);
  const int64_t impressions = args.integer("--impressions", 1, 1, kMaxImpressions);
  // The seed is kept non-negative so that the cast to `uint64_t` below leaves its value unchanged.
  const int64_t seed = args.integer("--seed", 1, 0, INT64_MAX);
  const int64_t threads = args.integer("--threads", 1, 1, 64);
  if (!args.ok()) return fail("synth: " + args.error());
  if (!args.positional().empty()) return fail("synth: unexpected argument '" + args.positional().front() + "'");
  if (!args.has("--count")) return fail("synth: --count is required (run 'ridgekit synth --help')");
  // Both factors are bounded (at most 100000 and 100), so the product cannot overflow. For
  // example, `--count 2000 --impressions 60` makes 120000 images and is refused.
  if (fingers * impressions > kMaxCount) {
    return fail("synth: --count " + std::to_string(fingers) + " with --impressions " + std::to_string(impressions) +
                " makes more than " + std::to_string(kMaxCount) + " images");
  }
  const int64_t count = fingers * impressions;
  const auto out = args.value("--out");
  if (!out || out->empty()) return fail("synth: --out is required (run 'ridgekit synth --help')");
  sim::SampleMix mix = sim::SampleMix::kBoth;
  const std::string mixName = args.value("--class").value_or("both");
  if (mixName == "live") {
    mix = sim::SampleMix::kLive;
  } else if (mixName == "artificial") {
    mix = sim::SampleMix::kArtificial;
  } else if (mixName != "both") {
    return fail("synth: --class takes live, artificial or both, not '" + mixName + "'");
  }

  std::vector<sim::SensorStyleId> sensors;
  // Each comma-separated name must be a known style. Styles are taken in turn by finger index, so
  // with two styles, fingers 0, 2, 4 use the first.
  for (const std::string& name : base::splitList(args.value("--sensor").value_or("reader"))) {
    const auto id = sim::sensorStyleNamed(name);
    if (!id) return fail("synth: unknown sensor style '" + name + "' (run 'ridgekit synth --help')");
    sensors.push_back(*id);
  }
  std::vector<sim::Material> replicas;
  const std::string materialList = args.value("--materials").value_or("all");
  // "all" means every artificial material in the library's list. A live material is never added
  // here.
  if (materialList == "all") {
    replicas.assign(std::begin(sim::kArtificialMaterials), std::end(sim::kArtificialMaterials));
  } else {
    for (const std::string& name : base::splitList(materialList)) {
      sim::Material m = sim::Material::kLive;
      // A name that parses but is live is refused too, since this list holds replica materials
      // only.
      if (!sim::materialNamed(name, &m) || sim::isLive(m))
        return fail("synth: unknown replica material '" + name + "' (run 'ridgekit synth --help')");
      replicas.push_back(m);
    }
  }
  // This guards against a list that splits into no names at all.
  if (sensors.empty() || replicas.empty()) return fail("synth: --sensor and --materials need at least one name");

  const std::filesystem::path folder(*out);
  std::error_code ec;
  // The `error_code` form does not throw, and an existing folder is not an error. `is_directory`
  // still catches a path that exists as a plain file.
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    return fail("synth: cannot use output folder " + *out + ": " + (ec ? ec.message() : std::string("not a folder")));
  }
  // The manifest is replaced whole (atomically) after each batch, at most
  // once a second, and at the end: a run that stops early lists the images
  // it wrote, and runs into one folder at once leave one run's manifest
  // whole, never interleaved rows.
  const std::string manifestPath = (folder / "manifest.csv").string();
  // The impression column is added only when there are several impressions, matching the extra
  // field appended to each row below.
  std::string manifest = impressions == 1 ? "file,label,material,seed,finger,truth,sensor,group\n"
                                          : "file,label,material,seed,finger,truth,sensor,group,impression\n";
  std::string manifestError;
  // The header is written before any image, so the folder holds a valid manifest even if the first
  // image fails.
  if (!writeTextFile(manifestPath, manifest, &manifestError)) return fail(manifestError);
  auto lastSaved = std::chrono::steady_clock::now();

  ProgressBar progress("synth", count);
  progress.update(0);
  // Images are made in batches, one per thread, and written in index order.
  const int64_t batch = threads;
  // The sample buffer is reused across batches. Worker k writes only slot k, so the workers need
  // no lock.
  std::vector<sim::SynthSample> samples(static_cast<std::size_t>(batch));
  for (int64_t first = 0; first < count; first += batch) {
    // The last batch may be short. With 10 images and 4 threads, the batches hold 4, 4 and 2
    // images.
    const int64_t n = first + batch <= count ? batch : count - first;
    const auto make = [&](int64_t k) {
      // Fingers take the seeds, materials and sensors lone impressions would.
      const uint64_t index = static_cast<uint64_t>((first + k) / impressions);
      const uint64_t fingerSeed = sim::sampleSeed(static_cast<uint64_t>(seed), index);
      const sim::Material material = sim::sampleMaterial(mix, index, replicas);
      const sim::SensorStyleId sensor = sensors[static_cast<std::size_t>(index % sensors.size())];
      // The impression number is the image's position within its finger, from 0; it is shown as
      // 1..I in names and rows.
      samples[static_cast<std::size_t>(k)] =
          impressions == 1 ? sim::synthesizeSample(fingerSeed, material, sensor)
                           : sim::synthesizeImpression(fingerSeed, static_cast<int32_t>((first + k) % impressions),
                                                       material, sensor);
    };
    // A batch of one image is made on this thread, with no worker started.
    if (n == 1) {
      make(0);
    } else {
      std::vector<std::thread> workers;
      // Each thread gets its own copy of k. All threads are joined before any sample is read
      // below.
      for (int64_t k = 0; k < n; ++k) workers.emplace_back(make, k);
      for (std::thread& w : workers) w.join();
    }
    // Files and rows are written on this thread in index order, after the whole batch exists.
    for (int64_t k = 0; k < n; ++k) {
      const sim::SynthSample& s = samples[static_cast<std::size_t>(k)];
      const std::string stem = fileStem((first + k) / impressions, (first + k) % impressions, impressions);
      // The image first, then its ground truth; an image whose ground truth
      // cannot be written is taken back, so no file is left unlisted.
      const std::string imagePath = (folder / (stem + ".png")).string();
      std::string error;
      if (!imagefile::saveGreyImage(imagePath, s.image)) {
        error = imageFileFailure("synth", imagePath);
      } else if (!writeTextFile((folder / (stem + ".txt")).string(), sim::groundTruthText(s.truth, &s), &error)) {
        // The image is removed when its ground truth fails, so no image remains that the manifest
        // does not list.
        std::remove(imagePath.c_str());
      }
      if (!error.empty()) {
        progress.finish();
        // The manifest rewritten here holds only rows for images written before this one, so every
        // listed file exists. An error from this rewrite is dropped in favour of the first error.
        writeTextFile(manifestPath, manifest, &manifestError);  // what was written so far stays listed
        return fail(error);
      }
      char row[512];
      // The group column repeats the finger id, so all impressions of one finger land in one
      // group.
      std::snprintf(row, sizeof row, "%s.png,%d,%s,%llu,%llu,%s.txt,%s,%llu", stem.c_str(),
                    sim::isLive(s.material) ? 1 : 0, sim::materialName(s.material),
                    static_cast<unsigned long long>(s.seed), static_cast<unsigned long long>(s.fingerId), stem.c_str(),
                    sim::sensorStyle(s.sensor).name, static_cast<unsigned long long>(s.fingerId));
      manifest += row;
      if (impressions > 1) manifest += "," + std::to_string(s.impression + 1);
      manifest += '\n';
      progress.update(first + k + 1);
    }
    const auto now = std::chrono::steady_clock::now();
    // A save happens after a batch once a second has passed since the last save, and always after
    // the final batch. Many quick batches therefore cost about one manifest write per second.
    if (now - lastSaved >= std::chrono::seconds(1) || first + n >= count) {
      if (!writeTextFile(manifestPath, manifest, &manifestError)) {
        progress.finish();
        return fail(manifestError);
      }
      lastSaved = now;
    }
  }
  progress.finish();
  return 0;
}

const CommandRegistration kRegistration({"synth", "write synthetic fingerprint images with ground truth", kUsage,
                                         runSynth});

}  // namespace
}  // namespace ridgekit::tools
