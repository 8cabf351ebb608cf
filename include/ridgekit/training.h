/* Training models and writing model files.
 *
 * A host computes the features of its labelled images, then trains an MLP
 * and/or an SVM scorer on them and writes one model file (enciphered under
 * the pair of ridgekit/model_key.h). Outcomes go to the error registry of
 * ridgekit/errors.h; each function returns the error code afterwards
 * (0: success) and refuses to start while an error is pending. */
#ifndef RIDGEKIT_TRAINING_H
#define RIDGEKIT_TRAINING_H

#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* Entries of one image's feature vector. */
#define RIDGEKIT_FEATURE_COUNT 254

/* Models to train (RidgekitTrainingOptions.models). */
#define RIDGEKIT_TRAIN_MLP 1
#define RIDGEKIT_TRAIN_SVM 2

typedef struct RidgekitTrainingOptions {
  int32_t models;      /* RIDGEKIT_TRAIN_MLP, RIDGEKIT_TRAIN_SVM or both */
  int32_t hidden;      /* hidden units of the MLP, 1 to 1024; 0 for 16 */
  uint64_t seed;       /* initial MLP weights and sample order */
  int32_t keepSamples; /* non-zero: the file also holds the training table */
  /* Image sizes the model accepts; every scored image must lie within. */
  uint32_t minRows;
  uint32_t maxRows;
  uint32_t minColumns;
  uint32_t maxColumns;
} RidgekitTrainingOptions;

/* Fills values[0 .. RIDGEKIT_FEATURE_COUNT) with the features of rows x
 * columns grey pixels (never changed). */
RIDGEKIT_API int32_t RIDGEKIT_CALL computeImageFeatures(const uint8_t* pixels, int32_t rows, int32_t columns,
                                                        int32_t* values);

/* Trains on samples feature vectors (values: samples x RIDGEKIT_FEATURE_COUNT,
 * sample-major) with labels (1 live, 0 artificial; both present), and writes
 * the model file name, complete or not at all. */
RIDGEKIT_API int32_t RIDGEKIT_CALL trainModelFile(const char* name, const int32_t* values, const int32_t* labels,
                                                  int32_t samples, const RidgekitTrainingOptions* options);

RIDGEKIT_EXTERN_C_END

#endif
