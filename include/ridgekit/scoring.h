/* Scoring a fingerprint image with a trained model.
 *
 * A score runs from 0 to 1000, higher meaning more likely a live finger;
 * RIDGEKIT_SCORE_THRESHOLD and above counts as live. The library holds one
 * scoring context per process: call initScoring once, load a model file
 * (loadModelFile, or loadDefaultModel for the bundled one), then score
 * images. Every failure is left pending in the error registry of
 * ridgekit/errors.h; while one is pending, loading and scoring refuse to
 * start (scores come back -1) until the host has reported it.
 * One host thread at a time may use these functions. */
#ifndef RIDGEKIT_SCORING_H
#define RIDGEKIT_SCORING_H

#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* Model selectors. */
#define RIDGEKIT_MODEL_MLP 0
#define RIDGEKIT_MODEL_SVM 1
/* Scores at or above this are taken as a live finger. */
#define RIDGEKIT_SCORE_THRESHOLD 500

/* Creates the scoring context if there is none. */
RIDGEKIT_API void RIDGEKIT_CALL initScoring(void);
/* Releases the context and the models it holds. */
RIDGEKIT_API void RIDGEKIT_CALL releaseScoring(void);

/* Releases the loaded models and loads a model file; returns the error code
 * afterwards (0: success). A failed load leaves no model behind. Before
 * initScoring it refuses with code 24. */
RIDGEKIT_API int32_t RIDGEKIT_CALL loadModelFile(const char* name);

/* Scores rows x columns bytes of 8-bit grey pixels (row-major, top row
 * first, never changed) with the selected model; -1 on failure. Scoring needs
 * a loaded file with size limits and the selected model (code 29 otherwise);
 * sizes outside the model's limits are refused with code 25. */
RIDGEKIT_API int32_t RIDGEKIT_CALL scoreImage(const uint8_t* pixels, int32_t rows, int32_t columns, int32_t selector);
/* Scores pixels read at dpi dots per inch (100 to 2000), from any reader:
 * an image read at 425 to 575 dpi is taken as read (resampling would smooth
 * away the fine texture the models judge), any other is resampled to 500 dpi
 * (averaging areas when reducing, cubic interpolation when enlarging); then
 * it is fitted to the model's size limits: a side above the largest is
 * cropped to the band with the most ridge contrast, a side below the smallest
 * is padded on both sides with the image's background level. At 425 to 575
 * dpi and within the limits the score equals scoreImage's. -1 on failure: a
 * dpi outside its range, or an image that, resampled, covers less than half
 * of a side the model needs (code 25), besides scoreImage's refusals. */
RIDGEKIT_API int32_t RIDGEKIT_CALL scoreImageAtResolution(const uint8_t* pixels, int32_t rows, int32_t columns,
                                                          int32_t dpi, int32_t selector);
/* Reads a .bmp or .png file and scores it like scoreImage; -1 on failure. */
RIDGEKIT_API int32_t RIDGEKIT_CALL scoreImageFile(const char* name, int32_t selector);

/* The bundled default model. Its file is found where the library was
 * installed, else in the source tree it was built from, unless the host names
 * its own with setDefaultModelPath (NULL or "" returns to that search). */
RIDGEKIT_API void RIDGEKIT_CALL setDefaultModelPath(const char* path);
/* Copies the default model's path with its terminator into buffer when size
 * is large enough; returns the size needed, terminator included. */
RIDGEKIT_API int32_t RIDGEKIT_CALL defaultModelPath(char* buffer, int32_t size);
/* loadModelFile on the default model's path. */
RIDGEKIT_API int32_t RIDGEKIT_CALL loadDefaultModel(void);

RIDGEKIT_EXTERN_C_END

#endif
