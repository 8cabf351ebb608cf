// `ridgekit features IMAGE... [--csv FILE]`: the 254 features of each image,
// one row per image with its file name.
#include <cstdio>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error_registry.h"
#include "base/text_routines.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/feature_table.h"
#include "scoring/batch_scoring.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/feature_batch.h"

namespace ridgekit::tools {
namespace {

// Produces "file,f0,f1,…" up to f(kFeatureCount − 1), ending in a newline.
std::string headerLine() {
  std::string line = "file";
  for (int i = 0; i < model::kFeatureCount; ++i) line += ",f" + std::to_string(i);
  return line + "\n";
}

// The file name goes through csvCell; the feature values follow as plain integers,
// comma-separated.
std::string featureLine(const std::string& name, const model::FeatureVector& v) {
  std::string line = base::csvCell(name);
  for (const int32_t value : v) line += "," + std::to_string(value);
  return line + "\n";
}

// Computes each image's features through imageFileFeatures. It streams rows to the standard
// output, or, with --csv, gathers them and writes the file in one go at the end, returning 0,
// kSomeImagesFailed or 1.
int runFeatures(const std::vector<std::string>& argv) {
  Args args(argv, {"--csv", "--dpi", "--threads"}, {});
  const int64_t dpi = args.integer("--dpi", scoring::kStandardDpi, scoring::kMinDpi, scoring::kMaxDpi);
  const int64_t threads = args.integer("--threads", defaultThreadCount(), 1, 64);
  if (!args.ok()) return fail("features: " + args.error());
  if (args.positional().empty()) return fail("features: expected at least one IMAGE (run 'ridgekit features --help')");
  const auto csvPath = args.value("--csv");
  if (csvPath && csvPath->empty()) return fail("features: --csv needs a file name");

  // Without --csv the header goes out at once. With --csv, `table` collects the header and every
  // row for the single write at the end.
  std::string table = headerLine();
  if (!csvPath) std::fputs(table.c_str(), stdout);
  const std::vector<std::string>& paths = args.positional();
  const std::size_t count = paths.size();
  // With --csv the standard error shows a progress bar (on a terminal); the
  // lines of images that failed wait until it ends, so they stay readable.
  ProgressBar progress(csvPath && count > 1 ? "features" : "", static_cast<int64_t>(count));
  std::vector<std::string> failures;
  // The callback gets each image's index and result. Progress is advanced to i + 1 whether the
  // image succeeded or failed.
  const std::size_t failed = scoring::imageFileFeatures(paths, static_cast<int32_t>(dpi), static_cast<int32_t>(threads),
                                                        [&](std::size_t i, const scoring::ImageFeatures& result) {
                                                          progress.update(static_cast<int64_t>(i + 1));
                                                          if (!result.error.empty()) {
                                                            if (csvPath) {
                                                              failures.push_back("features: " + result.error);
                                                            } else {
                                                              // Without --csv the failure line is printed at once
                                                              // and its return value is ignored; counting is left
                                                              // to the returned `failed`.
                                                              fail("features: " + result.error);
                                                            }
                                                            return;
                                                          }
                                                          // The row is named with the path exactly as given on
                                                          // the command line.
                                                          const std::string line = featureLine(paths[i], result.values);
                                                          if (csvPath) {
                                                            table += line;
                                                          } else {
                                                            std::fputs(line.c_str(), stdout);
                                                          }
                                                        });
  progress.finish();
  if (csvPath) {
    for (const std::string& line : failures) fail(line);
  }
  // Nothing done is a plain failure, as for a single image.
  const int status = failed == 0 ? 0 : (failed == count ? 1 : kSomeImagesFailed);
  // On the standard-output path the rows are already out, so only the flush can still change the
  // result.
  if (!csvPath) return std::fflush(stdout) == 0 ? status : fail("features: cannot write to the standard output");
  // Checked before the file is opened, so the existing CSV stays untouched when no row was made.
  if (failed == count) return fail("features: no image could be read; " + *csvPath + " is left as it was");

  // Header and rows are written in one fwrite and only then committed, so a short write or a
  // failed commit reports failure.
  base::AtomicFile file(*csvPath);
  if (!file.open()) return fail("features: cannot create " + *csvPath);
  if (std::fwrite(table.data(), 1, table.size(), file.stream()) != table.size() || !file.commit()) {
    return fail("features: cannot write " + *csvPath);
  }
  return status;
}

const CommandRegistration kFeatures({
    "features",
    "compute the 254 image features of BMP or PNG fingerprint images",
    "usage: ridgekit features IMAGE... [--dpi N] [--csv FILE]\n"
    "\n"
    "Resamples each 8-bit grey IMAGE (.bmp or .png) from its resolution to 500\n"
    "dpi (unless read at 425 to 575 dpi: then taken as read), enhances it and\n"
    "prints one CSV row per image, in the order given: its\n"
    "file name, then features f0 to f253, after a header row. A file name that\n"
    "starts with =, +, -, @, TAB or CR gets a leading ' so spreadsheets do not\n"
    "take it for a formula; one with a comma, quote or line break is quoted.\n"
    "A palette image whose palette is grey is read as the grey levels its\n"
    "palette gives (not its index bytes).\n"
    "An image that cannot be read is reported on the standard error as one\n"
    "line (file and reason) and left out; the others are still done.\n"
    "\n"
    "exit status: 0 every image done, 2 some images failed (their rows left\n"
    "out, the others written), 1 nothing done (no image could be read, or a\n"
    "usage mistake).\n"
    "\n"
    "options:\n"
    "  --dpi N     the images' resolution, 100 to 2000 (default 500: used as read)\n"
    "  --csv FILE  write the rows to FILE instead of the standard output\n"
    "              (replaced whole at the end, and left as it was when no\n"
    "              image could be read; a progress bar on the standard error\n"
    "              when it is a terminal)\n"
    "  --threads T images done at once, 1 to 64 (default: the cores, at most\n"
    "              8); the output is the same for every count\n",
    runFeatures,
});

}  // namespace
}  // namespace ridgekit::tools
