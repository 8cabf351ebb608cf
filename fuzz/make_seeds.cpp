// Writes the seed corpora of the fuzzers (fuzz/corpus/<target>/) from small
// inputs made here: images the library writes and their odd variants, tiny
// model files, a key file, a simulated reader's calibration record, a
// detector record calibrated on a synthetic frame, settings files and
// manifests. Never from real fingerprint images.
//
//   ridgekit_fuzz_seeds fuzz/corpus
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error_registry.h"
#include "detect/detector_record.h"
#include "detect/detector_status.h"
#include "detect/finger_detector.h"
#include "imagefile/bmp_file.h"
#include "imagefile/png_file.h"
#include "model/model_file.h"
#include "scoring/svm_scorer.h"
#include "sim/sim_optics.h"
#include "tests/support/detector_frames.h"

namespace fs = std::filesystem;
namespace rk = ridgekit;

namespace {

// Corpus root taken from the single argument; every seed is written under gRoot/target.
fs::path gRoot;

// Creates the target folder on demand; a file that cannot be opened or a short write ends the
// program with status 1, and an empty vector skips the write and leaves an empty file.
void put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(gRoot / target);
  std::FILE* f = std::fopen((gRoot / target / name).string().c_str(), "wb");
  if (f == nullptr || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) std::exit(1);
  std::fclose(f);
}
void putText(const std::string& target, const std::string& name, const std::string& text) {
  put(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}
// Reads the whole file one byte at a time; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  int c = 0;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

// Pixel i is i * 37 cut to eight bits, for example i = 7 gives 259, stored as 3, so neighbouring
// pixels differ sharply.
std::vector<uint8_t> gradient(int32_t rows, int32_t cols) {
  std::vector<uint8_t> p(static_cast<std::size_t>(rows * cols));
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37);
  return p;
}

// A PNG through libpng with the given colour type, palette (reversed grey) and interlacing.
std::vector<uint8_t> pngWith(int colourType, bool interlaced, int32_t rows, int32_t cols) {
  // Same fixed name that imageSeeds uses for the library's own PNG; each call reads its file back
  // before the next write overwrites it.
  const std::string path = (fs::temp_directory_path() / "ridgekit-seed.png").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(cols), static_cast<png_uint_32>(rows), 8, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Entry i is grey 255 - i, so index 0 is white, and reading indices as grey levels gives other
  // pixels than reading the palette.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<png_byte>(255 - i);
      palette[i] = png_color{v, v, v};
    }
    png_set_PLTE(png, info, palette, 256);
  }
  png_write_info(png, info);
  // RGB rows hold three bytes per pixel, grey and palette rows one, so palette images take the
  // gradient bytes as indices.
  const int32_t rowBytes = cols * (colourType == PNG_COLOR_TYPE_RGB ? 3 : 1);
  std::vector<uint8_t> pixels = gradient(rows, rowBytes);
  // libpng returns 7 passes for Adam7 and 1 otherwise, and expects every row once per pass,
  // choosing the pixels of each pass itself.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t r = 0; r < rows; ++r) png_write_row(png, pixels.data() + static_cast<std::size_t>(r * rowBytes));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return fileBytes(path);
}

void imageSeeds() {
  const std::string bmp = (fs::temp_directory_path() / "ridgekit-seed.bmp").string();
  const std::string png = (fs::temp_directory_path() / "ridgekit-seed.png").string();
  rk::imagefile::writeBmpFile(bmp.c_str(), gradient(6, 5).data(), 6, 5);
  std::vector<uint8_t> b = fileBytes(bmp);
  put("image", "bmp-bottom-up-6x5", b);
  std::vector<uint8_t> topDown = b;
  // The BMP height is a little-endian int32 at offset 22, so -6 is byte 250 followed by three 0xFF
  // bytes.
  topDown[22] = static_cast<uint8_t>(-6);  // height -6: rows stored top first
  topDown[23] = topDown[24] = topDown[25] = 0xFF;
  put("image", "bmp-top-down", topDown);
  std::vector<uint8_t> reversed = b;
  // The palette follows the 14-byte file header and 40-byte info header at 54, four bytes per
  // entry; only the three colour bytes are rewritten, giving grey 255 - i.
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t c = 0; c < 3; ++c) reversed[54 + 4 * i + c] = static_cast<uint8_t>(255 - i);
  }
  put("image", "bmp-reversed-palette", reversed);
  std::vector<uint8_t> offsetInHeader = b;
  // Offset 10 holds where the pixel data starts; 20 points back inside the headers.
  offsetInHeader[10] = 20;
  offsetInHeader[11] = 0;
  put("image", "bmp-offset-in-headers", offsetInHeader);
  // 1078 is 54 + 256 * 4, where the pixels begin; 20 of the 48 pixel bytes (6 rows of 5 padded to
  // 8) are kept.
  std::vector<uint8_t> cut(b.begin(), b.begin() + 1078 + 20);
  put("image", "bmp-cut-short", cut);
  rk::imagefile::writePngFile(png.c_str(), gradient(6, 5).data(), 6, 5);
  std::vector<uint8_t> p = fileBytes(png);
  put("image", "png-grey-6x5", p);
  put("image", "png-cut-short", std::vector<uint8_t>(p.begin(), p.begin() + static_cast<long>(p.size() / 2)));
  put("image", "png-palette-reversed", pngWith(PNG_COLOR_TYPE_PALETTE, false, 7, 9));
  put("image", "png-grey-interlaced", pngWith(PNG_COLOR_TYPE_GRAY, true, 9, 7));
  put("image", "png-rgb", pngWith(PNG_COLOR_TYPE_RGB, false, 3, 3));
  // A header that promises 16384 x 16384 pixels over a few bytes of data.
  std::vector<uint8_t> bomb = p;
  // The IHDR width and height are big-endian at bytes 16 and 20, after the 8-byte signature and
  // the chunk length and type; 0x00004000 is 16384.
  const uint8_t side[4] = {0, 0, 0x40, 0};
  for (int i = 0; i < 4; ++i) bomb[16 + static_cast<std::size_t>(i)] = bomb[20 + static_cast<std::size_t>(i)] = side[i];
  put("image", "png-huge-header", bomb);
  put("image", "empty", {});
  // Only the 8-byte signature, with no chunks behind it.
  put("image", "png-signature-only", std::vector<uint8_t>(p.begin(), p.begin() + 8));
}

void modelSeeds() {
  rk::model::SizeLimits limits;
  limits.minRows = 100;
  limits.maxRows = 1000;
  limits.minCols = 100;
  limits.maxCols = 1000;
  auto mlp = rk::model::newMlpModel(4, 3, 1);
  // Weights run from -14 to 14, for example i = 3 gives 39 % 29 - 14 = -4; second-layer weights
  // run from -5 to 5.
  for (std::size_t i = 0; i < mlp->weights1.size(); ++i) mlp->weights1[i] = static_cast<int32_t>(i * 13 % 29) - 14;
  for (std::size_t i = 0; i < mlp->weights2.size(); ++i) mlp->weights2[i] = static_cast<int32_t>(i * 7 % 11) - 5;
  for (std::size_t i = 0; i < 4; ++i) {
    mlp->inputMin[i] = -10;
    mlp->inputMax[i] = 100;
  }
  rk::model::FeatureTable table;
  table.features = 4;
  table.samples = 6;
  for (int32_t s = 0; s < 6; ++s) {
    // Sample s, feature j is s * 10 plus 3j for even s and minus 3j for odd s, with label s % 2,
    // for example s = 3, j = 2 gives 24 with label 1.
    for (int32_t j = 0; j < 4; ++j) table.values.push_back(s * 10 + j * (s % 2 == 0 ? 3 : -3));
    table.labels.push_back(s % 2);
  }
  // Training gets a copy, so the table written into the all-sections seed is the one built here.
  rk::model::FeatureTable trainOn = table;
  auto svm = rk::scoring::trainSvmScorer(trainOn, rk::scoring::defaultSvmParameters());
  if (!svm) std::exit(2);
  // Enciphered images seed the model_file fuzzer, plain ones the model_sections fuzzer; each pass
  // writes three files with more sections each time, and exit status 2 means training failed, 3
  // that serialising failed.
  for (const auto cipher : {rk::model::ModelCipher::kEnciphered, rk::model::ModelCipher::kPlain}) {
    const std::string target = cipher == rk::model::ModelCipher::kEnciphered ? "model_file" : "model_sections";
    std::vector<uint8_t> bytes;
    if (!rk::model::serializeModelFile(&limits, nullptr, nullptr, nullptr, bytes, cipher)) std::exit(3);
    put(target, "limits-only", bytes);
    if (!rk::model::serializeModelFile(&limits, mlp.get(), nullptr, nullptr, bytes, cipher)) std::exit(3);
    put(target, "limits-mlp", bytes);
    if (!rk::model::serializeModelFile(&limits, mlp.get(), svm.get(), &table, bytes, cipher)) std::exit(3);
    put(target, "all-sections", bytes);
  }
}

void otherSeeds() {
  putText("model_key", "key",
          "# key, then check value\n"
          "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
          "f0e1d2c3b4a5968778695a4b3c2d1e0f\n");
  // Far shorter than the lines of the key above it.
  putText("model_key", "short", "00112233\n");
  put("calibration", "sim-reader-0", rk::sim::makeCalibrationRecord(rk::sim::opticsForReader(0)));
  put("calibration", "sim-reader-3", rk::sim::makeCalibrationRecord(rk::sim::opticsForReader(3)));
  rk::detect::FingerDetector detector;
  const std::vector<uint8_t> frame = rk::testsupport::makeDetectorFrame({});
  // Any result below 0 or above kCalibratedStrongStep stops the run with status 4 before a record
  // is saved.
  const int32_t calibrated = detector.Calibrate(4, 4, 300, 400, 2, 50, frame.data());
  if (calibrated < 0 || calibrated > rk::detect::kCalibratedStrongStep) {
    std::fprintf(stderr, "ridgekit_fuzz_seeds: calibration gave %d\n", calibrated);
    std::exit(4);
  }
  rk::detect::DetectorRecord record{};
  if (detector.SaveDetectorRecord(record.data()) != 0) std::exit(4);
  put("detector", "calibrated-300x400", std::vector<uint8_t>(record.begin(), record.end()));
  // Lines ended with CR LF.
  putText("settings", "both-keys", "[Reader]\r\nTwoPassCapture=1\r\nBrightnessLevel=50\r\n");
  // Section and key names in other cases, spaces round the equals sign, a negative value, an
  // unclosed section name and a bare equals sign.
  putText("settings", "other-sections", "; note\n[other]\nBrightnessLevel=3\n[reader]\nbrightnesslevel = -7\n[x\n=\n");
  putText("manifest", "synth",
          "file,label,material,seed,finger,truth\nlive/0001.png,1,,1,0,\nfake/0002.png,0,gelatin,2,1,\n");
  // Columns in another order, empty fields, a quoted comma and a doubled quote inside a quoted
  // field.
  putText("manifest", "columns",
          "label,file,dpi,set,group\n1,\"a,b.bmp\",500,s1,g1\n0,c/3_1.png,,s2,\n0,\"q\"\"x.png\",2000,,\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ridgekit_fuzz_seeds CORPUS_FOLDER\n");
    return 1;
  }
  gRoot = argv[1];
  imageSeeds();
  modelSeeds();
  otherSeeds();
  // Library calls leave their errors in the registry rather than stopping the run, so an error
  // still set after all seeds fails it with that message.
  if (rk::base::currentError() != 0) {
    std::fprintf(stderr, "ridgekit_fuzz_seeds: %s\n", rk::base::takeErrorMessage().c_str());
    return 1;
  }
  return 0;
}
