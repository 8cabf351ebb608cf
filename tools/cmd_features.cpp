// `ridgekit features IMAGE... [--csv FILE]`: the 254 features of each image,
// one row per image with its file name.
#include <cstdio>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/feature_table.h"
#include "scoring/enhance.h"
#include "scoring/features.h"
#include "scoring/resample.h"
#include "scoring/resolution_scoring.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"

namespace ridgekit::tools {
namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

std::string headerLine() {
  std::string line = "file";
  for (int i = 0; i < model::kFeatureCount; ++i) line += ",f" + std::to_string(i);
  return line + "\n";
}

std::string featureLine(const std::string& name, const model::FeatureVector& v) {
  std::string line = csvField(name);
  for (const int32_t value : v) line += "," + std::to_string(value);
  return line + "\n";
}

int runFeatures(const std::vector<std::string>& argv) {
  Args args(argv, {"--csv", "--dpi"}, {});
  const int64_t dpi = args.integer("--dpi", scoring::kStandardDpi, scoring::kMinDpi, scoring::kMaxDpi);
  if (!args.ok()) return fail("features: " + args.error());
  if (args.positional().empty()) return fail("features: expected at least one IMAGE (run 'ridgekit features --help')");
  const auto csvPath = args.value("--csv");
  if (csvPath && csvPath->empty()) return fail("features: --csv needs a file name");

  std::string table = headerLine();
  const std::size_t count = args.positional().size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& path = args.positional()[i];
    if (csvPath && count > 1) std::fprintf(stderr, "features: %zu/%zu %s\n", i + 1, count, path.c_str());
    imagefile::GreyImage read;
    if (!imagefile::loadGreyImage(path, read, imagefile::PaletteUse::kGreyLevels)) {
      return fail(imageFileFailure("features", path));
    }
    imagefile::GreyImage image;
    if (!scoring::resampleToStandardDpi(read.pixels.data(), read.rows, read.cols, static_cast<int32_t>(dpi),
                                        image.pixels, image.rows, image.cols)) {
      return fail("features: " + path + ": " + pendingErrorText());
    }
    imagefile::GreyImage work(image.rows, image.cols);
    model::FeatureVector values{};
    scoring::enhanceImage(image.pixels.data(), work.pixels.data(), image.rows, image.cols);
    if (base::currentError() == 0) {
      scoring::computeFeatures(image.pixels.data(), work.pixels.data(), values.data(), image.rows, image.cols);
    }
    if (base::currentError() != 0) return fail("features: " + path + ": " + pendingErrorText());
    const std::string line = featureLine(path, values);
    if (csvPath) {
      table += line;
    } else {
      if (i == 0) std::fputs(table.c_str(), stdout);
      std::fputs(line.c_str(), stdout);
    }
  }
  if (!csvPath) return std::fflush(stdout) == 0 ? 0 : fail("features: cannot write to the standard output");

  base::AtomicFile file(*csvPath);
  if (!file.open()) return fail("features: cannot create " + *csvPath);
  if (std::fwrite(table.data(), 1, table.size(), file.stream()) != table.size() || !file.commit()) {
    return fail("features: cannot write " + *csvPath);
  }
  return 0;
}

const CommandRegistration kFeatures({
    "features",
    "compute the 254 image features of BMP or PNG fingerprint images",
    "usage: ridgekit features IMAGE... [--dpi N] [--csv FILE]\n"
    "\n"
    "Resamples each 8-bit grey IMAGE (.bmp or .png) from its resolution to 500\n"
    "dpi, enhances it and prints one CSV row per image: its file name, then\n"
    "features f0 to f253, after a header row. A palette image whose palette is\n"
    "grey is read as the grey levels its palette gives (not its index bytes).\n"
    "\n"
    "options:\n"
    "  --dpi N     the images' resolution, 100 to 2000 (default 500: used as read)\n"
    "  --csv FILE  write the rows to FILE instead of the standard output\n"
    "              (replaced only once every image succeeded; progress on\n"
    "              the standard error)\n",
    runFeatures,
});

}  // namespace
}  // namespace ridgekit::tools
