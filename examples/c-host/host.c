/* A C host of the installed library, built with pkg-config:
 *
 *   cc -std=c11 host.c $(pkg-config --cflags --libs ridgekit) -o host
 *   ./host IMAGE...
 *
 * Scores each image with the bundled default model, found where the library
 * was installed, and prints "file<TAB>score" per image. */
#include <stdio.h>
#include <stdlib.h>

#include "ridgekit/errors.h"
#include "ridgekit/imagefile.h"
#include "ridgekit/scoring.h"
#include "ridgekit/training.h"

static int failWith(const char* what) {
  char text[RIDGEKIT_ERROR_TEXT_SIZE] = "";
  takeErrorText(text);
  fprintf(stderr, "host: %s: %s\n", what, text);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: host IMAGE...\n");
    return 2;
  }
  char model[4096];
  if (defaultModelPath(model, (int32_t)sizeof model) > (int32_t)sizeof model) return 1;
  printf("model\t%s\n", model);
  initScoring();
  if (loadDefaultModel() != 0) return failWith("loading the default model");
  for (int i = 1; i < argc; ++i) {
    uint8_t* pixels = NULL;
    int32_t rows = 0, columns = 0;
    readImageFile(argv[i], &pixels, &rows, &columns);
    if (lastErrorCode() != 0) return failWith(argv[i]);
    int32_t values[RIDGEKIT_FEATURE_COUNT];
    if (computeImageFeatures(pixels, rows, columns, values) != 0) return failWith(argv[i]);
    const int32_t score = scoreImage(pixels, rows, columns, RIDGEKIT_MODEL_MLP);
    releaseImageBuffer(pixels);
    if (score < 0) return failWith(argv[i]);
    printf("%s\t%d\n", argv[i], (int)score);
  }
  releaseScoring();
  return 0;
}
