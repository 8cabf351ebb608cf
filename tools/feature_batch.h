// Features of many image files, computed on worker threads. Each image's
// features land in its own row, so the table does not depend on the thread
// count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/feature_table.h"
#include "model/size_limits.h"

namespace ridgekit::tools {

// A progress bar on stderr, drawn only when stderr is a terminal.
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

// Worker threads to use by default: the hardware's, at most 8.
int32_t defaultThreadCount();

}  // namespace ridgekit::tools
