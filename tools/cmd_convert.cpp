// `ridgekit convert IN OUT`: converts an 8-bit grey image between BMP and PNG.
#include <string>
#include <vector>

#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "tools/args.h"
#include "tools/command.h"
#include "tools/image_errors.h"

namespace ridgekit::tools {
namespace {

// Loads IN into one GreyImage and saves the same pixels to OUT, so the image passes through
// unchanged.
int runConvert(const std::vector<std::string>& argv) {
  // Lists no options, so any word starting with '-' other than --help or -h is refused as unknown,
  // unless it follows "--".
  Args args(argv, {}, {});
  if (!args.ok()) return fail("convert: " + args.error());
  // Exactly two positionals are required; one or three are both refused.
  if (args.positional().size() != 2) return fail("convert: expected IN and OUT (run 'ridgekit convert --help')");
  const std::string& in = args.positional()[0];
  const std::string& out = args.positional()[1];
  imagefile::GreyImage image;
  // A load failure stops before OUT is touched.
  if (!imagefile::loadGreyImage(in, image)) return fail(imageFileFailure("convert", in));
  if (!imagefile::saveGreyImage(out, image)) return fail(imageFileFailure("convert", out));
  return 0;
}

// Registers the command with its usage text when the program starts.
const CommandRegistration kConvert({
    "convert",
    "convert an 8-bit grey image between BMP and PNG",
    "usage: ridgekit convert IN OUT\n"
    "\n"
    "Reads IN and writes its pixels to OUT; each file's format follows its\n"
    "extension (.bmp or .png, any letter case). Palette images are copied as\n"
    "their index bytes, which the written file shows as grey levels.\n"
    "OUT is replaced only once it is completely written.\n",
    runConvert,
});

}  // namespace
}  // namespace ridgekit::tools
