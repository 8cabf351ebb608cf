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
  imagefile::GreyImage image;
  if (!imagefile::loadGreyImage(path, image)) return fail(imageFileFailure("info", path));
  std::printf("file   %s\nwidth  %d\nheight %d\ndepth  8\n", path.c_str(), static_cast<int>(image.cols),
              static_cast<int>(image.rows));
  return 0;
}

const CommandRegistration kInfo({
    "info",
    "print the width, height and bit depth of a BMP or PNG image",
    "usage: ridgekit info FILE\n"
    "\n"
    "Reads FILE (an 8-bit grey or palette image, .bmp or .png) and prints its\n"
    "width and height in pixels and its bit depth, one per line.\n"
    "Exits 1 with a one-line message when the file cannot be read.\n",
    runInfo,
});

}  // namespace
}  // namespace ridgekit::tools
