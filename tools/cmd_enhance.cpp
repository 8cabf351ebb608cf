// `ridgekit enhance IMAGE --out DIR`: writes the intermediate images of the
// enhancement as PNG files, to look at what each step did.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/block_grid.h"
#include "scoring/enhance.h"
#include "scoring/skeleton.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"

namespace ridgekit::tools {
namespace {

using imagefile::GreyImage;
using scoring::BlockGrid;

// The input faded into 64..191, so that black and white marks stand out.
GreyImage faded(const GreyImage& in) {
  GreyImage out = in;
  // Half of each value plus 64 maps 0..255 onto 64..191. For example, 0 becomes 64 and 255 becomes
  // 64 + 127 = 191, which leaves pure 0 and 255 free for marks.
  for (uint8_t& p : out.pixels) p = static_cast<uint8_t>(64 + p / 2);
  return out;
}

// A block map spread over the image's pixels (value per block through `level`).
template <typename Level>
GreyImage blockImage(const GreyImage& in, const std::vector<uint8_t>& map, int32_t blockCols, Level level) {
  // Each pixel looks up its block's entry in the row-major map of `blockCols` columns, via
  // BlockGrid::blockOf of its row and column. `level` receives that block value and the input
  // pixel and returns the output pixel.
  GreyImage out(in.rows, in.cols);
  for (int32_t y = 0; y < in.rows; ++y) {
    for (int32_t x = 0; x < in.cols; ++x) {
      const std::size_t at = static_cast<std::size_t>(BlockGrid::blockOf(y) * blockCols + BlockGrid::blockOf(x));
      out.at(y, x) = level(map[at], in.at(y, x));
    }
  }
  return out;
}

GreyImage fromPixels(const GreyImage& shape, const std::vector<uint8_t>& pixels) {
  GreyImage out(shape.rows, shape.cols);
  // The vector replaces the pixels whole, so it must hold exactly rows × cols values for `at()` to
  // stay in bounds.
  out.pixels = pixels;
  return out;
}

// Short line segments along each block's ridge angle over the faded image:
// black where the orientation was kept, white where it was dropped (low
// quality, or outside the central window of blocks that is kept).
GreyImage orientationImage(const GreyImage& in, const scoring::EnhanceTrace& t) {
  GreyImage out = faded(in);
  const BlockGrid g = BlockGrid::forImage(in.rows, in.cols);
  // Only the central rows and columns of the grid are visited. The map is still indexed with the
  // full `t.blockCols` stride.
  for (int32_t i = 0; i < g.centreRows; ++i) {
    for (int32_t j = 0; j < g.centreCols; ++j) {
      const std::size_t at = static_cast<std::size_t>(i * t.blockCols + j);
      const int angle = t.orientation[at];
      // Blocks whose angle is 0 get no segment and keep the faded pixels.
      if (angle == 0) continue;
      const uint8_t ink = t.orientationKept[at] != 0 ? 0 : 255;
      // The stored angle is in degrees; sin and cos need radians.
      const double a = angle * std::numbers::pi / 180.0;
      // Thirteen points from −6 to +6 around the block centre. For example, at 90° sin is 1 and
      // cos is 0, giving a vertical run of 13 pixels in the centre column; points that fall off
      // the image are skipped.
      for (int s = -6; s <= 6; ++s) {
        const auto y = static_cast<int32_t>(std::lround(BlockGrid::centreOf(i) + s * std::sin(a)));
        const auto x = static_cast<int32_t>(std::lround(BlockGrid::centreOf(j) + s * std::cos(a)));
        if (y >= 0 && y < in.rows && x >= 0 && x < in.cols) out.at(y, x) = ink;
      }
    }
  }
  return out;
}

// Dark skeleton in black, bright skeleton in white, over the faded image.
GreyImage skeletonImage(const GreyImage& in, const GreyImage& work) {
  // `work` must have the same pixel count as `in`. Bright is applied after dark, so a pixel
  // carrying both bits ends white.
  GreyImage out = faded(in);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    if ((work.pixels[i] & scoring::kDarkSkeleton) != 0) out.pixels[i] = 0;
    if ((work.pixels[i] & scoring::kBrightSkeleton) != 0) out.pixels[i] = 255;
  }
  return out;
}

// Loads one image, runs the enhancement with a trace, and builds six views from the trace and the
// skeleton bits left in `work`. It saves them together into --out and then lists their paths.
int runEnhance(const std::vector<std::string>& argv) {
  Args args(argv, {"--out"}, {});
  if (!args.ok()) return fail("enhance: " + args.error());
  if (args.positional().size() != 1) return fail("enhance: expected one IMAGE (run 'ridgekit enhance --help')");
  const auto outDir = args.value("--out");
  if (!outDir || outDir->empty()) return fail("enhance: --out DIR is required");
  const std::string& path = args.positional()[0];

  GreyImage image;
  if (!imagefile::loadGreyImage(path, image)) return fail(imageFileFailure("enhance", path));
  // Same size as the input; enhanceImage writes its per-pixel skeleton bits here.
  GreyImage work(image.rows, image.cols);
  scoring::EnhanceTrace trace;
  scoring::enhanceImage(image.pixels.data(), work.pixels.data(), image.rows, image.cols, &trace);
  // Failures are reported through the error registry rather than a return value, so it is checked
  // right after the call.
  if (base::currentError() != 0) return fail("enhance: " + path + ": " + pendingErrorText());
  // An empty `oriented` output is taken to mean an empty image; the pixel-copy views would
  // otherwise have nothing to show.
  if (trace.oriented.empty()) return fail("enhance: " + path + ": the image is empty");

  std::error_code ec;
  // The error-code form is used, so a failure becomes a message instead of an exception. A folder
  // that already exists is not an error.
  std::filesystem::create_directories(*outDir, ec);
  if (ec) return fail("enhance: cannot create folder " + *outDir + ": " + ec.message());
  // The stem names every output. For example, scans/a.png gives "a", so the files are
  // a-foreground.png, a-orientation.png and so on.
  const std::string stem = std::filesystem::path(path).stem().string();

  struct View {
    const char* suffix;
    GreyImage image;
  };
  // For foreground, pixels in background blocks drop to a quarter (200 becomes 50) and foreground
  // pixels stay as read. For quality, the block value itself becomes the grey level.
  const View views[] = {
      {"foreground", blockImage(image, trace.foreground, trace.blockCols,
                                [](uint8_t b, uint8_t p) { return static_cast<uint8_t>(b != 0 ? p : p / 4); })},
      {"orientation", orientationImage(image, trace)},
      {"quality", blockImage(image, trace.quality, trace.blockCols, [](uint8_t q, uint8_t) { return q; })},
      {"first-stage", fromPixels(image, trace.firstStage)},
      {"oriented", fromPixels(image, trace.oriented)},
      {"skeletons", skeletonImage(image, work)},
  };
  std::vector<ImageOutput> outputs;
  for (const View& v : views) {
    outputs.push_back({(std::filesystem::path(*outDir) / (stem + "-" + v.suffix + ".png")).string(), v.image});
  }
  std::string error;
  // All six images are handed over in one call; on failure `error` holds the full message.
  if (!saveImagesTogether(outputs, "enhance", error)) return fail(error);
  // Paths are printed only after every image was saved.
  for (const ImageOutput& o : outputs) std::printf("%s\n", o.path.c_str());
  return 0;
}

const CommandRegistration kEnhance({
    "enhance",
    "write the intermediate images of the enhancement of one image",
    "usage: ridgekit enhance IMAGE --out DIR\n"
    "\n"
    "Enhances the 8-bit grey IMAGE (.bmp or .png) and writes into DIR (made\n"
    "when missing) one PNG per step, named after IMAGE:\n"
    "  NAME-foreground.png   the image, darkened outside the foreground blocks\n"
    "  NAME-orientation.png  ridge orientation per block as short segments:\n"
    "                        black where kept, white where dropped (low\n"
    "                        quality or outside the central 14 x 14 blocks)\n"
    "  NAME-quality.png      block quality, 0 (black) to 255 (white)\n"
    "  NAME-first-stage.png  the first-stage filter's output\n"
    "  NAME-oriented.png     the oriented ridge filter's output (16 levels)\n"
    "  NAME-skeletons.png    dark skeleton in black, bright in white\n"
    "and prints the names of the files written.\n",
    runEnhance,
});

}  // namespace
}  // namespace ridgekit::tools
