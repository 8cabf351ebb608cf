// A C++ host of the installed library: scores each image with the bundled
// default model and prints "file<TAB>score<TAB>live|artificial".
#include <cstdio>
#include <memory>
#include <string>

#include "ridgekit/errors.h"
#include "ridgekit/imagefile.h"
#include "ridgekit/scoring.h"

namespace {

int failWith(const std::string& what) {
  char text[RIDGEKIT_ERROR_TEXT_SIZE] = "";
  takeErrorText(text);
  std::fprintf(stderr, "host: %s: %s\n", what.c_str(), text);
  return 1;
}

// Ties initScoring and releaseScoring to a scope, so the const instance made first in main
// releases scoring on every return, including each early failure return.
struct Scoring {
  Scoring() { initScoring(); }
  ~Scoring() { releaseScoring(); }
};

}  // namespace

int main(int argc, char** argv) {
  const Scoring scoring;
  if (loadDefaultModel() != 0) return failWith("loading the default model");
  for (int i = 1; i < argc; ++i) {
    uint8_t* raw = nullptr;
    int32_t rows = 0, columns = 0;
    readImageFile(argv[i], &raw, &rows, &columns);
    if (lastErrorCode() != 0) return failWith(argv[i]);
    // The deleter hands the buffer back through releaseImageBuffer on every path out of the loop
    // body, including the failure return just after scoring.
    const std::unique_ptr<uint8_t, void (*)(uint8_t*)> pixels(raw, [](uint8_t* p) { releaseImageBuffer(p); });
    const int32_t score = scoreImage(pixels.get(), rows, columns, RIDGEKIT_MODEL_MLP);
    if (score < 0) return failWith(argv[i]);
    // A score at or above RIDGEKIT_SCORE_THRESHOLD is printed as live, anything lower as
    // artificial.
    std::printf("%s\t%d\t%s\n", argv[i], score, score >= RIDGEKIT_SCORE_THRESHOLD ? "live" : "artificial");
  }
  return 0;
}
