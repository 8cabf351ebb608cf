// Features of many image files, computed on worker threads. Each image's
// features land in its own row, so the table does not depend on the thread
// count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagefile/grey_image.h"
#include "model/feature_table.h"
#include "model/size_limits.h"

namespace ridgekit::tools {

// A progress bar on stderr, drawn only when stderr is a terminal and the
// label is not empty (hosts such as the Python package pass none).
class ProgressBar {
 public:
  ProgressBar(std::string label, int64_t total);
  void update(int64_t done);
  void finish();

 private:
  std::string label_;
  int64_t total_;
  bool shown_;
  bool started_ = false;  // something was drawn, so finish() ends the line
};

// Fills `table` (samples = paths.size(), values only) and widens `limits`
// with every image's size. False with a one-line reason in `error`.
bool computeFeatureBatch(const std::vector<std::string>& paths, int32_t threads, const std::string& label,
                         model::FeatureTable& table, model::SizeLimits& limits, std::string& error);

// Turns an image as read into the pixels whose features are computed
// (resampled, fitted or altered); false with the error pending.
using ImagePreparer =
    std::function<bool(const imagefile::GreyImage& read, std::vector<uint8_t>& pixels, int32_t& rows, int32_t& cols)>;

struct FeatureJob {
  std::string path;                             // the file read; with `image`, only the name errors give it
  ImagePreparer prepare;                        // empty: the image as read
  const imagefile::GreyImage* image = nullptr;  // an image in memory, used instead of reading `path`
};

// Computes every job's features into its own row of `table` and the size
// they were computed at into rows/cols. Files are read with grey palettes
// applied. False with a one-line reason (the first failing job in list
// order, named unless the reason names it already) in `error`.
bool computeFeatureJobs(const std::vector<FeatureJob>& jobs, int32_t threads, const std::string& label,
                        model::FeatureTable& table, std::vector<int32_t>& rows, std::vector<int32_t>& cols,
                        std::string& error);

// Worker threads to use by default: the hardware's, at most 8.
int32_t defaultThreadCount();

}  // namespace ridgekit::tools
