// `ridgekit info FILE`: the size and depth of a BMP or PNG image file.
#include <cstdio>
#include <string>
#include <vector>

#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"

namespace ridgekit::tools {
namespace {

int runInfo(const std::vector<std::string>& argv) {
  Args args(argv, {}, {});
  if (!args.ok()) return fail("info: " + args.error());
  if (args.positional().size() != 1) return fail("info: expected one FILE (run 'ridgekit info --help')");
  const std::string& path = args.positional()[0];
  // The header is all it prints: the pixels are never decoded.
  int32_t rows = 0;
  int32_t columns = 0;
  if (!imagefile::readImageSize(path, rows, columns)) return fail(imageFileFailure("info", path));
  std::printf("file   %s\nwidth  %d\nheight %d\ndepth  8\n", path.c_str(), static_cast<int>(columns),
              static_cast<int>(rows));
  return 0;
}

const CommandRegistration kInfo({
    "info",
    "print the width, height and bit depth of a BMP or PNG image",
    "usage: ridgekit info FILE\n"
    "\n"
    "Reads the header of FILE (an 8-bit grey or palette image, .bmp or .png)\n"
    "and prints its width and height in pixels and its bit depth, one per line.\n"
    "The pixels are not decoded, so a damaged pixel area goes unnoticed here.\n"
    "Exits 1 with a one-line message when the file cannot be read.\n",
    runInfo,
});

}  // namespace
}  // namespace ridgekit::tools
