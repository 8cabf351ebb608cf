// `ridgekit synth-check`: how far synthetic fingerprints are from real ones.
// Compares the features of real images with those of synthetic images (given,
// or generated to match the real set: one synthetic image per real image, of
// the same class, on the sensor style nearest the real image's frame) and
// prints the grouped cross-validated balanced accuracy of telling them apart,
// per class and per feature family. Draws the README's picture: synthetic
// images beside plots of the feature statistics of both sets (no real image in
// it), and on request a side-by-side grid of real and synthetic images for the
// developer's own eyes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/error_registry.h"
#include "base/ordered_work.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/feature_table.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"
#include "sim/synth.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/feature_batch.h"
#include "tools/manifest.h"
#include "tools/print_statistics.h"
#include "tools/realism.h"

namespace ridgekit::tools {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: ridgekit synth-check --real DIR_OR_MANIFEST [--synthetic DIR_OR_MANIFEST]\n"
    "                            [--seed S] [--folds K] [--picture FILE.svg]\n"
    "                            [--side-by-side FILE.png] [--threads T]\n"
    "\n"
    "Measures how well synthetic fingerprints pass for real ones: a support-vector\n"
    "machine on the 254 features learns to tell synthetic from real images, and its\n"
    "balanced accuracy under grouped cross-validation (all images of one finger in\n"
    "one fold) is printed per class (live fingers against real live fingers,\n"
    "replicas against real replicas), on all features and on each feature family\n"
    "alone. 50 % means the synthetic images cannot be told from the real ones;\n"
    "100 % that they always can. When the real images of a class come from\n"
    "several sets (the manifest's set column: readers), each set is measured again\n"
    "on its own, against the synthetic images of the same set (those made for it).\n"
    "Last come plain statistics of both sets, per class: how much of the ridge\n"
    "area is darker than the middle of its 11 x 11 neighbourhood's darkest and\n"
    "lightest grey (ridge share: how wide the ridges are), the median grey of\n"
    "the ridges and of the valleys, the neighbourhood's contrast and the share\n"
    "of the frame that shows ridges, as median and 10th..90th percentile over\n"
    "the images (per set too, as above).\n"
    "\n"
    "A manifest is a CSV with the columns file and label (1 live, 0 artificial);\n"
    "group (or finger) names the finger of each image, else the finger is the\n"
    "number before '_' in the file name within its folder; dpi gives the\n"
    "resolution (default 500). Every image, real or synthetic, is resampled from\n"
    "its resolution to 500 dpi (unless read at 425 to 575 dpi: then taken as\n"
    "read) before its features are taken, as training and evaluation do. A\n"
    "folder stands for its manifest.csv or, without one, for its images (.png,\n"
    ".bmp) labelled by a 'live' or 'spoof' folder in their path.\n"
    "\n"
    "options:\n"
    "  --real R           the real images\n"
    "  --synthetic S      synthetic images to judge; without it, one synthetic image\n"
    "                     is made per real image: one synthetic finger per real\n"
    "                     finger, with as many impressions, of the same class\n"
    "                     (replicas of gelatine, latex, silicone, modelling clay and\n"
    "                     wood glue in turn), on the sensor style nearest the real\n"
    "                     image's frame and dpi\n"
    "  --seed S           seed of the generated images (default 1)\n"
    "  --folds K          cross-validation folds, 2 to 20 (default 5)\n"
    "  --picture F.svg    writes synthetic images beside plots of the feature\n"
    "                     statistics of both sets (no real image in it)\n"
    "  --side-by-side F   writes a PNG of real images above synthetic ones at the\n"
    "                     same scale, for your own eyes: it holds real images, so\n"
    "                     keep it out of any repository\n"
    "  --threads T        worker threads, 1 to 64 (default: the cores, at most 8)\n";

// One image of either set, whether read from a file or generated. `label` is 1 for live and 0 for
// artificial. `stats` and, for read files, `image` are filled by `computeFeatures`.
struct Item {
  std::string path;  // empty for generated images
  int label = 0;
  std::string group;
  // This default applies when neither the manifest nor a generated style gives a resolution.
  int32_t dpi = 500;
  std::string sensor;          // style name of synthetic images
  std::string set;             // the manifest's set; generated images take their real image's
  imagefile::GreyImage image;  // generated images, and images kept for pictures
  PrintStatistics stats;       // of the image as the features see it
};

// The extension is lower-cased first, so "A.PNG" and "b.Bmp" count as images.
bool isImageFile(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".bmp";
}

// The finger of an image without a group column: its folder and the number
// before '_' in its name ("12_3.png" is impression 3 of finger 12).
std::string defaultGroup(const std::string& path, const std::string& set, int label) {
  // For "data/live/12_3.png" with no set and label 1, this gives "data/live/1/12"; with set "R1"
  // it gives "R1/1/12". The label is part of the key, so a live image and a replica with the same
  // name are different fingers. A stem without '_' is used whole.
  const fs::path p(path);
  const std::string stem = p.stem().string();
  const std::size_t cut = stem.find('_');
  return (set.empty() ? p.parent_path().string() : set) + "/" + std::to_string(label) + "/" +
         (cut == std::string::npos ? stem : stem.substr(0, cut));
}

// Appends items from one source. A folder with manifest.csv means that manifest; a folder without
// one is scanned for images labelled by their path; any other path is read as a manifest. Returns
// false with `error` set on the first problem.
bool readItems(const std::string& source, std::vector<Item>& items, std::string& error) {
  std::error_code ec;
  std::string manifest = source;
  // A path that does not exist is not a folder, so it falls through to `readManifest`, which then
  // reports it.
  if (fs::is_directory(source, ec)) {
    const fs::path inside = fs::path(source) / "manifest.csv";
    if (fs::exists(inside, ec)) {
      manifest = inside.string();
    } else {
      std::vector<fs::path> files;
      // `increment(ec)` stops the walk at the first error, and the loop condition checks `ec`
      // before going on.
      for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file() && isImageFile(it->path())) files.push_back(it->path());
      }
      if (ec) {
        error = "cannot read folder " + source + ": " + ec.message();
        return false;
      }
      // Sorting makes the item order, and with it the generated seeds and the folds, independent
      // of the order the file system lists files in.
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        error = "folder " + source + " holds no images (.png, .bmp) and no manifest.csv";
        return false;
      }
      for (const fs::path& f : files) {
        Item item;
        item.path = f.string();
        item.label = -1;
        // Every folder name below the source is checked in turn, so the deepest label folder wins:
        // "live/spoof/x.png" is artificial.
        for (const fs::path& part : fs::relative(f, source, ec)) {
          const std::string name = part.string();
          if (name == "live") item.label = 1;
          if (name == "spoof" || name == "artificial" || name == "fake") item.label = 0;
        }
        if (item.label < 0) {
          error =
              "cannot tell the label of " + item.path + " (put it under a live/ or spoof/ folder, or give a manifest)";
          return false;
        }
        item.group = defaultGroup(item.path, "", item.label);
        items.push_back(std::move(item));
      }
      return true;
    }
  }
  std::vector<ManifestEntry> entries;
  if (!readManifest(manifest, entries, error)) return false;
  for (const ManifestEntry& e : entries) {
    Item item;
    item.path = e.path;
    item.label = e.label;
    // A manifest's group column takes precedence. Otherwise the finger comes from the name, within
    // the row's set when it has one.
    item.group = e.group.empty() ? defaultGroup(e.path, e.set, e.label) : e.group;
    // Only a positive dpi overrides the 500 default.
    if (e.dpi > 0) item.dpi = e.dpi;
    item.set = e.set;
    items.push_back(std::move(item));
  }
  return true;
}

// Features and plain statistics of every item, on worker threads: reads the
// files as training and evaluation do (keeping the images, for the pictures
// and the matching synthetic set) or uses the generated images, and resamples
// each from its dpi to 500, so that the measure judges what a model is shown.
// The first failing item in order is the one reported.
bool computeFeatures(std::vector<Item>& items, int32_t threads, const char* label, std::vector<int32_t>& values,
                     std::string& error) {
  // Features are computed for every item through a list of jobs. `values` receives the feature
  // rows in item order, `kFeatureCount` values per item.
  std::vector<FeatureJob> jobs;
  jobs.reserve(items.size());
  for (Item& item : items) {
    FeatureJob job;
    job.path = item.path.empty() ? std::string("a generated image") : item.path;
    // A generated item hands over its image directly. A read item is named only by its path and
    // receives the decoded image in `prepare`.
    if (item.path.empty()) job.image = &item.image;
    // Each job touches its own item only, so the workers share nothing.
    job.prepare = [&item](const imagefile::GreyImage& read, std::vector<uint8_t>& pixels, int32_t& rows,
                          int32_t& cols) {
      // The decoded file is kept. `generateMatching` needs the real frame sizes, and the pictures
      // need the pixels, so real features must be computed before generation.
      if (!item.path.empty()) item.image = read;
      // A failed resample returns false, and the job fails.
      if (!scoring::resampleForFeatures(read.pixels.data(), read.rows, read.cols, item.dpi, pixels, rows, cols))
        return false;
      // The statistics describe the resampled pixels, the same ones the features are taken from.
      item.stats = printStatistics(pixels.data(), rows, cols);
      return true;
    };
    jobs.push_back(std::move(job));
  }
  model::FeatureTable table;
  std::vector<int32_t> rows;
  std::vector<int32_t> cols;
  if (!computeFeatureJobs(jobs, threads, label, table, rows, cols, error)) return false;
  values = std::move(table.values);
  return true;
}

// One synthetic image per real image, made on worker threads: one synthetic
// finger per real finger (group), its images impressions of that finger, so
// both sets hold as many fingers with as many impressions each, and the
// grouped folds treat them alike.
void generateMatching(const std::vector<Item>& real, uint64_t seed, int32_t threads, std::vector<Item>& out) {
  constexpr sim::Material kReplicas[] = {sim::Material::kGelatine, sim::Material::kLatex, sim::Material::kSilicone,
                                         sim::Material::kClay, sim::Material::kWoodGlue};
  // Output slot i will hold the synthetic counterpart of real item i.
  out.assign(real.size(), Item());
  // Fingers are numbered in order of first appearance, replicas among
  // themselves for the material; impressions within their finger.
  std::vector<int32_t> replicaIndex(real.size(), 0);
  std::vector<int32_t> fingerIndex(real.size(), 0);
  std::vector<int32_t> impression(real.size(), 0);
  {
    // Keys combine label and group, so equal group names in the two classes are different fingers.
    // Fingers are numbered across both classes; the replica counter advances only for artificial
    // fingers.
    std::map<std::pair<int, std::string>, std::pair<int32_t, int32_t>> fingers;  // (label, group) -> (finger, replica)
    std::map<std::pair<int, std::string>, int32_t> seen;
    int32_t replicas = 0;
    for (std::size_t i = 0; i < real.size(); ++i) {
      const auto key = std::make_pair(real[i].label, real[i].group);
      auto found = fingers.find(key);
      if (found == fingers.end()) {
        const int32_t replica = real[i].label == 0 ? replicas++ : 0;
        found = fingers.emplace(key, std::make_pair(static_cast<int32_t>(fingers.size()), replica)).first;
      }
      fingerIndex[i] = found->second.first;
      replicaIndex[i] = found->second.second;
      // Counts images seen per finger, from 0. For real items live A, live A, art B, art C: finger
      // 0,0,1,2; replica 0,0,0,1; impression 0,1,0,0. B becomes gelatine and C becomes latex.
      impression[i] = seen[key]++;
    }
  }
  const auto work = [&](std::size_t i) {
    const Item& r = real[i];
    const sim::Material material = r.label == 1
                                       ? sim::Material::kLive
                                       : kReplicas[static_cast<std::size_t>(replicaIndex[i]) % std::size(kReplicas)];
    // The style is chosen from the real image's dpi and decoded frame size. That size is why the
    // real images must already be read.
    const sim::SensorStyleId style = sim::closestSensorStyle(r.dpi, r.image.rows, r.image.cols);
    // The seed depends only on the finger index, so impressions of one synthetic finger share its
    // ridges and pores.
    sim::SynthSample s = sim::synthesizeImpression(sim::sampleSeed(seed, static_cast<uint64_t>(fingerIndex[i])),
                                                   impression[i], material, style);
    Item item;
    item.label = r.label;
    item.group = std::to_string(s.fingerId);
    item.sensor = sim::sensorStyle(style).name;
    // The item takes the style's dpi, so `computeFeatures` resamples it the way a read image of
    // that style would be.
    item.dpi = static_cast<int32_t>(sim::sensorStyle(style).dpi);
    item.image = std::move(s.image);
    item.set = r.set;
    return item;
  };
  ProgressBar bar("synthesise", static_cast<int64_t>(real.size()));
  bar.update(0);
  // `work` runs on worker threads. Each result is moved into slot i by the consumer, and the bar
  // advances as results arrive.
  base::runInOrder<Item>(real.size(), threads, work, [&](std::size_t i, Item& item) {
    out[i] = std::move(item);
    bar.update(static_cast<int64_t>(i + 1));
  });
  bar.finish();
}

// The rows of one class; of one set too when `set` is given.
RealismSet subset(const std::vector<Item>& items, const std::vector<int32_t>& values, int label,
                  const std::string* set = nullptr) {
  RealismSet s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].label != label || (set != nullptr && items[i].set != *set)) continue;
    s.groups.push_back(items[i].group);
    // Item i's features start at i times `kFeatureCount` in the flat value table.
    const auto* row = values.data() + i * model::kFeatureCount;
    s.values.insert(s.values.end(), row, row + model::kFeatureCount);
  }
  return s;
}

// The columns of the figures, after the table's own: all features, then each family.
void printFigureHeads() {
  std::printf(" %6s", "all");
  for (const FeatureFamily& f : featureFamilies()) std::printf(" %6s", f.name);
  std::printf("\n");
}

// One row's figures, ending the line.
void printFigures(const RealismResult& result) {
  // Accuracies arrive as fractions and are printed as percentages, all features first, then one
  // per family in `featureFamilies()` order.
  std::printf(" %5.1f%%", 100.0 * result.all);
  for (const double a : result.perFamily) std::printf(" %5.1f%%", 100.0 * a);
  std::printf("\n");
}

void printRow(const char* name, const std::string& set, const RealismSet& r, const RealismSet& s,
              const RealismResult* result, const std::string& why) {
  // The widths match the headers printed in `printPerSet`, so the columns line up.
  std::printf("%-11s %-16s %5d %9d", name, set.c_str(), r.rows(), s.rows());
  if (result == nullptr) {
    std::printf("   (not measured: %s)\n", why.c_str());
    return;
  }
  printFigures(*result);
}

// The sets (readers) the images of one class come from.
std::set<std::string> setsOf(const std::vector<Item>& items, int label) {
  std::set<std::string> sets;
  for (const Item& item : items) {
    if (item.label == label) sets.insert(item.set);
  }
  return sets;
}

// When the real images of a class come from several sets (readers), each set
// against the synthetic images of the same set name (those made for it, when
// they were generated), so that the reader whose style gives itself away most
// shows. A set too small for the folds is named with the reason and skipped:
// the whole-class figures above stand without it.
void printPerSet(const std::vector<Item>& real, const std::vector<int32_t>& realValues,
                 const std::vector<Item>& synthetic, const std::vector<int32_t>& syntheticValues, int32_t folds) {
  // The header is printed only before the first compared set, so nothing appears when no class
  // spans several sets.
  bool header = false;
  for (const int label : {1, 0}) {
    // A class whose real images all come from one set has its row above already.
    const std::set<std::string> sets = setsOf(real, label);
    if (sets.size() < 2) continue;
    for (const std::string& set : sets) {
      const RealismSet r = subset(real, realValues, label, &set);
      const RealismSet s = subset(synthetic, syntheticValues, label, &set);
      // A set missing on either side is skipped, for example when a given synthetic set uses other
      // set names.
      if (r.rows() == 0 || s.rows() == 0) continue;
      if (!header) {
        std::printf("per set of the real images, against the synthetic images of that set\n");
        std::printf("%-11s %-16s %5s %9s", "class", "set", "real", "synthetic");
        printFigureHeads();
        header = true;
      }
      RealismResult result;
      std::string why;
      // A failed measure (for instance too few fingers for the folds) prints its reason and the
      // loop goes on. The whole-class figures, by contrast, end the run.
      const bool measured = measureRealism(r, s, folds, result, why);
      printRow(label == 1 ? "live" : "artificial", set, r, s, measured ? &result : nullptr, why);
      std::fflush(stdout);
    }
  }
}

// Median and 10th..90th percentile of each plain statistic over the images
// of a class that show ridges, real beside synthetic: the plain differences
// behind the figures above (how wide, dark and contrasted the ridges are).
// Like the figures, a class whose real images come from several sets is
// summed up again per set.
void printPlainStatistics(const std::vector<Item>& real, const std::vector<Item>& synthetic) {
  const auto spread = [](const std::vector<Item>& items, int label, const std::string* set,
                         const PrintStatisticColumn& column) {
    std::vector<double> v;
    for (const Item& item : items) {
      // Only images that show ridges count. `column.value` is a pointer to the member of
      // `PrintStatistics` being summarised.
      if (item.label == label && (set == nullptr || item.set == *set) && item.stats.hasRidges)
        v.push_back(item.stats.*column.value);
    }
    std::sort(v.begin(), v.end());
    const auto pick = [&v](double p) {
      // This is a nearest-rank pick. With 11 values, p 0.1 gives index 1, p 0.5 gives 5 and p 0.9
      // gives 9. It is called only when `v` is not empty.
      return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
    };
    char text[64] = "(none shows ridges)";
    if (!v.empty())
      std::snprintf(text, sizeof text, column.share ? "%.2f [%.2f..%.2f]" : "%.0f [%.0f..%.0f]", pick(0.5), pick(0.1),
                    pick(0.9));
    return std::string(text);
  };
  std::printf(
      "plain statistics as the features see the images: median [10th..90th percentile] over the images that show "
      "ridges\n");
  std::printf("%-11s %-16s %-12s %-22s %s\n", "class", "set", "statistic", "real", "synthetic");
  for (const int label : {1, 0}) {
    const auto has = [label](const Item& item) { return item.label == label; };
    // A class is left out when either side has no images of it.
    if (std::none_of(real.begin(), real.end(), has) || std::none_of(synthetic.begin(), synthetic.end(), has)) continue;
    const std::set<std::string> sets = setsOf(real, label);
    // The null entry stands for the whole class. Per-set rows follow only when the class spans
    // more than one set.
    std::vector<const std::string*> rows{nullptr};
    if (sets.size() > 1) {
      for (const std::string& set : sets) rows.push_back(&set);
    }
    for (const std::string* set : rows) {
      // As with the figures, a set with no synthetic images of its own is left out.
      const auto inSet = [label, set](const Item& item) { return item.label == label && item.set == *set; };
      if (set != nullptr && std::none_of(synthetic.begin(), synthetic.end(), inSet)) continue;
      for (const PrintStatisticColumn& column : printStatisticColumns()) {
        std::printf("%-11s %-16s %-12s %-22s %s\n", label == 1 ? "live" : "artificial",
                    set == nullptr ? "all" : set->c_str(), column.name, spread(real, label, set, column).c_str(),
                    spread(synthetic, label, set, column).c_str());
      }
    }
  }
}

// --- Pictures -------------------------------------------------------------------------------

std::string base64(const std::string& bytes) {
  // Standard base64: each group of 3 bytes becomes 4 digits of 6 bits. A final group of 1 byte
  // gives 2 digits and "==", and one of 2 bytes gives 3 digits and "=".
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2]));
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The PNG bytes of an image, through a scratch file.
bool pngBytes(const imagefile::GreyImage& image, const fs::path& scratch, std::string& bytes) {
  // The save's recorded error is cleared, since the caller reports its own message instead.
  if (!imagefile::saveGreyImage(scratch.string(), image)) {
    base::clearError();
    return false;
  }
  std::ifstream in(scratch, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  std::error_code ec;
  // The scratch file is removed whatever happens, and a failed removal is ignored.
  fs::remove(scratch, ec);
  // An empty read is treated as a failed encoding.
  return !bytes.empty();
}

// Mean of each feature of a family over the rows of one class.
std::vector<double> familyMeans(const std::vector<Item>& items, const std::vector<int32_t>& values, int label,
                                const FeatureFamily& family) {
  // Sums each feature of the family over the class's rows, then divides by the row count. With no
  // rows, every mean is 0.
  std::vector<double> mean(static_cast<std::size_t>(family.count), 0.0);
  int32_t n = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].label != label) continue;
    ++n;
    for (int32_t j = 0; j < family.count; ++j)
      mean[static_cast<std::size_t>(j)] +=
          values[i * model::kFeatureCount + static_cast<std::size_t>(family.first + j)];
  }
  for (double& m : mean) m = n > 0 ? m / n : 0.0;
  return mean;
}

bool writePicture(const std::string& path, const std::vector<Item>& real, const std::vector<int32_t>& realValues,
                  const std::vector<Item>& synthetic, const std::vector<int32_t>& syntheticValues,
                  const std::map<int, RealismResult>& results, std::string& error) {
  std::ostringstream svg;
  constexpr int kWidth = 1100;
  constexpr int kThumbHeight = 220;
  constexpr int kPanelWidth = 340;
  constexpr int kPanelHeight = 150;
  // One synthetic image per class and sensor style, at most six, all drawn at one scale.
  std::vector<const Item*> thumbs;
  std::vector<std::string> seen;
  for (const int label : {1, 0}) {
    for (const Item& s : synthetic) {
      // The key combines class, style and frame height. Live images are taken first, so six live
      // styles would fill every tile.
      const std::string key = std::to_string(s.label) + s.sensor + std::to_string(s.image.rows);
      if (s.label != label || thumbs.size() >= 6 || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      thumbs.push_back(&s);
    }
  }
  int maxRows = 1;
  for (const Item* t : thumbs) maxRows = std::max(maxRows, t->image.rows);
  // One scale for all tiles keeps their sizes comparable. A tallest frame of 560 rows gives
  // 220/560, about 0.39.
  const double scale = static_cast<double>(kThumbHeight) / maxRows;
  std::vector<const FeatureFamily*> plotted;
  for (const FeatureFamily& f : featureFamilies()) {
    // Only these three families are plotted.
    if (std::string(f.name) == "grey" || std::string(f.name) == "lbp1" || std::string(f.name) == "filter")
      plotted.push_back(&f);
  }
  const int classes = static_cast<int>(results.size());
  // The height is the title, the tile row with its labels, one panel band of 60 extra pixels per
  // measured class, and a margin.
  const int height = 40 + kThumbHeight + 40 + classes * (kPanelHeight + 60) + 20;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"13\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg << "<text x=\"10\" y=\"24\" font-size=\"15\">Synthetic fingerprints (same scale; labels: class and sensor "
         "style)</text>\n";
  int x = 10;
  // The steady-clock count makes the scratch name unlikely to clash with another run. The one path
  // is reused for every tile, and `pngBytes` deletes it each time.
  const fs::path scratch =
      fs::temp_directory_path() /
      ("ridgekit-synth-check-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".png");
  for (const Item* t : thumbs) {
    std::string bytes;
    if (!pngBytes(t->image, scratch, bytes)) {
      error = "cannot encode a picture tile in " + scratch.string();
      return false;
    }
    const int w = static_cast<int>(std::lround(t->image.cols * scale));
    const int h = static_cast<int>(std::lround(t->image.rows * scale));
    svg << "<image x=\"" << x << "\" y=\"36\" width=\"" << w << "\" height=\"" << h
        << "\" href=\"data:image/png;base64," << base64(bytes) << "\"/>\n";
    svg << "<text x=\"" << x << "\" y=\"" << 36 + kThumbHeight + 16 << "\">" << (t->label == 1 ? "live" : "replica")
        << ", " << t->sensor << "</text>\n";
    x += w + 10;
  }
  int y = 36 + kThumbHeight + 40;
  for (const int label : {1, 0}) {
    if (results.count(label) == 0) continue;
    const RealismResult& result = results.at(label);
    char heading[200];
    std::snprintf(heading, sizeof heading,
                  "%s: mean feature histograms, real (black) and synthetic (red); told apart with %.0f %% balanced "
                  "accuracy",
                  label == 1 ? "Live fingers" : "Replicas", 100.0 * result.all);
    svg << "<text x=\"10\" y=\"" << y + 14 << "\" font-size=\"14\">" << heading << "</text>\n";
    int px = 10;
    for (const FeatureFamily* f : plotted) {
      const std::vector<double> a = familyMeans(real, realValues, label, *f);
      const std::vector<double> b = familyMeans(synthetic, syntheticValues, label, *f);
      // Starting at 1.0 avoids dividing by zero and keeps very small means from being stretched to
      // the panel's full height.
      double top = 1.0;
      for (const double v : a) top = std::max(top, v);
      for (const double v : b) top = std::max(top, v);
      const int py = y + 24;
      svg << "<rect x=\"" << px << "\" y=\"" << py << "\" width=\"" << kPanelWidth << "\" height=\"" << kPanelHeight
          << "\" fill=\"none\" stroke=\"#999\"/>\n";
      const auto polyline = [&](const std::vector<double>& v, const char* colour, const char* dash) {
        svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.5\"" << dash << " points=\"";
        for (std::size_t k = 0; k < v.size(); ++k) {
          // Each point sits in the middle of its feature's equal-width slot.
          const double vx = px + kPanelWidth * (static_cast<double>(k) + 0.5) / static_cast<double>(v.size());
          // The 0.95 factor leaves headroom: the largest mean lands 5 % of the panel height below
          // its top edge.
          const double vy = py + kPanelHeight - kPanelHeight * 0.95 * v[k] / top;
          svg << static_cast<int>(vx) << "," << static_cast<int>(vy) << " ";
        }
        svg << "\"/>\n";
      };
      polyline(a, "black", "");
      polyline(b, "#c00", " stroke-dasharray=\"4,3\"");
      char caption[160];
      // The index is the family's offset in `featureFamilies()`, which matches the order of
      // `perFamily`. This requires that call to return the same contiguous array each time.
      const std::size_t familyIndex = static_cast<std::size_t>(f - featureFamilies().data());
      std::snprintf(caption, sizeof caption, "%s (%d features): %.0f %%",
                    std::string(f->name) == "grey" ? "grey levels of the foreground" : f->name, f->count,
                    100.0 * result.perFamily[familyIndex]);
      svg << "<text x=\"" << px << "\" y=\"" << py + kPanelHeight + 16 << "\">" << caption << "</text>\n";
      px += kPanelWidth + 20;
    }
    y += kPanelHeight + 60;
  }
  svg << "</svg>\n";
  const std::string text = svg.str();
  // The SVG is written complete or not at all, like the other output files.
  base::AtomicFile file(path);
  if (!file.open() || std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.commit()) {
    error = "cannot write file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Real images (first row) above synthetic ones (second row), pixel for pixel.
bool writeSideBySide(const std::string& path, const std::vector<Item>& real, const std::vector<Item>& synthetic,
                     std::string& error) {
  // Up to three images per class, each from a different group, taken only from items that hold
  // pixels.
  const auto pick = [](const std::vector<Item>& items) {
    std::vector<const Item*> out;
    std::vector<std::string> groups;
    for (const int label : {1, 0}) {
      int taken = 0;
      for (const Item& i : items) {
        if (i.label != label || taken >= 3 || i.image.pixels.empty()) continue;
        if (std::find(groups.begin(), groups.end(), i.group) != groups.end()) continue;
        groups.push_back(i.group);
        out.push_back(&i);
        ++taken;
      }
    }
    return out;
  };
  const std::vector<const Item*> top = pick(real);
  const std::vector<const Item*> bottom = pick(synthetic);
  // Each image adds an 8-pixel gap to the row width. The row is as tall as its tallest image.
  const auto rowSize = [](const std::vector<const Item*>& row, int32_t& w, int32_t& h) {
    w = 0;
    h = 0;
    for (const Item* i : row) {
      w += i->image.cols + 8;
      h = std::max(h, i->image.rows);
    }
  };
  int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  rowSize(top, w1, h1);
  rowSize(bottom, w2, h2);
  // The sheet is at least one column wide, so an empty pick still makes a valid image.
  imagefile::GreyImage sheet(h1 + h2 + 8, std::max(std::max(w1, w2), 1), 255);
  const auto place = [&](const std::vector<const Item*>& row, int32_t y0) {
    int32_t x0 = 0;
    for (const Item* i : row) {
      for (int32_t r = 0; r < i->image.rows; ++r) {
        // Each pixel is copied unscaled. The widths and heights summed above guarantee it lies
        // within the sheet.
        for (int32_t c = 0; c < i->image.cols; ++c) sheet.at(y0 + r, x0 + c) = i->image.at(r, c);
      }
      x0 += i->image.cols + 8;
    }
  };
  place(top, 0);
  // The lower row starts 8 pixels below the tallest real image.
  place(bottom, h1 + 8);
  if (!imagefile::saveGreyImage(path, sheet)) {
    error = path + ": " + base::takeErrorMessage();
    return false;
  }
  return true;
}

// Checks the options, reads the real images and their features, then reads or generates the
// synthetic set and its features. It prints the whole-class figures, per-set figures and plain
// statistics, then writes any requested pictures. Returns 0, or the `fail` status on the first
// error.
int runSynthCheck(const std::vector<std::string>& arguments) {
  Args args(arguments, {"--real", "--synthetic", "--seed", "--folds", "--picture", "--side-by-side", "--threads"}, {});
  const int64_t seed = args.integer("--seed", 1, 0, INT64_MAX);
  const int64_t folds = args.integer("--folds", 5, 2, 20);
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  if (!args.ok()) return fail("synth-check: " + args.error());
  if (!args.positional().empty()) return fail("synth-check: unexpected argument '" + args.positional().front() + "'");
  const auto realSource = args.value("--real");
  if (!realSource || realSource->empty())
    return fail("synth-check: --real is required (run 'ridgekit synth-check --help')");
  const auto picture = args.value("--picture");
  // The suffix test is case-sensitive, so ".SVG" is refused.
  if (picture && (picture->size() < 4 || picture->substr(picture->size() - 4) != ".svg"))
    return fail("synth-check: picture file '" + *picture + "' must end in .svg");
  const auto sideBySide = args.value("--side-by-side");
  if (sideBySide && (sideBySide->size() < 4 || sideBySide->substr(sideBySide->size() - 4) != ".png"))
    return fail("synth-check: side-by-side file '" + *sideBySide + "' must end in .png");

  std::string error;
  std::vector<Item> real;
  if (!readItems(*realSource, real, error)) return fail("synth-check: " + error);
  std::vector<int32_t> realValues;
  // This must run before `generateMatching`, which reads the real images kept here to choose
  // sensor styles.
  if (!computeFeatures(real, static_cast<int32_t>(threads), "real", realValues, error))
    return fail("synth-check: " + error);

  std::vector<Item> synthetic;
  if (const auto given = args.value("--synthetic")) {
    if (!readItems(*given, synthetic, error)) return fail("synth-check: " + error);
  } else {
    generateMatching(real, static_cast<uint64_t>(seed), static_cast<int32_t>(threads), synthetic);
  }
  std::vector<int32_t> syntheticValues;
  if (!computeFeatures(synthetic, static_cast<int32_t>(threads), "synthetic", syntheticValues, error))
    return fail("synth-check: " + error);

  std::map<int, RealismResult> results;
  std::printf("balanced accuracy of telling synthetic from real images (%d grouped folds; 50 %% = indistinguishable)\n",
              static_cast<int>(folds));
  std::printf("%-11s %5s %9s", "class", "real", "synthetic");
  printFigureHeads();
  // Live comes first, then artificial, as in every table below.
  for (const int label : {1, 0}) {
    const RealismSet r = subset(real, realValues, label);
    const RealismSet s = subset(synthetic, syntheticValues, label);
    const char* name = label == 1 ? "live" : "artificial";
    // A class present on one side only is noted and skipped, not treated as an error.
    if (r.rows() == 0 || s.rows() == 0) {
      std::printf("%-11s %5d %9d   (no comparison: a side has no images of this class)\n", name, r.rows(), s.rows());
      continue;
    }
    RealismResult result;
    // Unlike a single set's measure, a whole-class failure ends the run.
    if (!measureRealism(r, s, static_cast<int32_t>(folds), result, error))
      return fail(std::string("synth-check: ") + name + ": " + error);
    std::printf("%-11s %5d %9d", name, r.rows(), s.rows());
    printFigures(result);
    std::fflush(stdout);
    // Results are kept by label for the picture's headings and captions.
    results[label] = result;
  }
  // Nothing could be compared, so the run fails even though the rows above were printed.
  if (results.empty()) return fail("synth-check: the real and synthetic images share no class to compare");
  printPerSet(real, realValues, synthetic, syntheticValues, static_cast<int32_t>(folds));
  printPlainStatistics(real, synthetic);
  if (picture && !writePicture(*picture, real, realValues, synthetic, syntheticValues, results, error))
    return fail("synth-check: " + error);
  if (sideBySide && !writeSideBySide(*sideBySide, real, synthetic, error)) return fail("synth-check: " + error);
  return 0;
}

const CommandRegistration kRegistration({"synth-check", "measure how well synthetic fingerprints pass for real ones",
                                         kUsage, runSynthCheck});

}  // namespace
}  // namespace ridgekit::tools
