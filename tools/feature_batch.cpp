/*
 * Computes one feature row per image on worker threads and draws an optional progress bar as
 * results come in. computeFeatureBatch turns plain paths into jobs, runs computeFeatureJobs, then
 * widens the size limits with every image's computed size. computeFeatureJobs sizes the table
 * first, then runs the jobs through base::runInOrder. Each worker loads or takes its image,
 * prepares it and writes features straight into its own table row. The per-index callback copies
 * the sizes, keeps the first error and advances the bar.
 */
#include "tools/feature_batch.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "base/error_registry.h"
#include "base/ordered_work.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "platform/terminal.h"
#include "scoring/scoring_context.h"

namespace ridgekit::tools {

// A total of zero or less is raised to 1 so update never divides by zero.
ProgressBar::ProgressBar(std::string label, int64_t total)
    : label_(std::move(label)),
      total_(total > 0 ? total : 1),
      shown_(!label_.empty() && platform::standardErrorIsTerminal()) {}

void ProgressBar::update(int64_t done) {
  if (!shown_) return;
  started_ = true;
  constexpr int kWidth = 40;
  // Example: 25 of 100 done fills 25 * 40 / 100 = 10 of the 40 cells.
  const int filled = static_cast<int>(done * kWidth / total_);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  // The leading carriage return moves back to the line start, so each update redraws the same
  // line.
  std::fprintf(stderr, "\r%s [%s] %lld/%lld", label_.c_str(), bar.c_str(), static_cast<long long>(done),
               static_cast<long long>(total_));
  std::fflush(stderr);
}

// Ends the line only if something was drawn, and turns the bar off so later updates draw nothing.
void ProgressBar::finish() {
  if (started_) std::fputc('\n', stderr);
  shown_ = false;
  started_ = false;
}

int32_t defaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 when it cannot tell, and then one thread is used; 16
  // reported threads give 8.
  return n == 0 ? 1 : (n > 8 ? 8 : static_cast<int32_t>(n));
}

bool computeFeatureBatch(const std::vector<std::string>& paths, int32_t threads, const std::string& label,
                         model::FeatureTable& table, model::SizeLimits& limits, std::string& error) {
  std::vector<FeatureJob> jobs;
  jobs.reserve(paths.size());
  for (const std::string& path : paths) jobs.push_back({path, nullptr});
  std::vector<int32_t> rows, cols;
  if (!computeFeatureJobs(jobs, threads, label, table, rows, cols, error)) return false;
  // With no preparer these are the sizes as read.
  for (std::size_t i = 0; i < rows.size(); ++i) model::updateSizeLimits(limits, rows[i], cols[i]);
  return true;
}

bool computeFeatureJobs(const std::vector<FeatureJob>& jobs, int32_t threads, const std::string& label,
                        model::FeatureTable& table, std::vector<int32_t>& rows, std::vector<int32_t>& cols,
                        std::string& error) {
  table.features = model::kFeatureCount;
  table.samples = static_cast<int32_t>(jobs.size());
  // Zeroed up front so every row exists before workers write into their own slices; rows of
  // skipped or failed jobs stay zero.
  table.values.assign(jobs.size() * model::kFeatureCount, 0);
  rows.assign(jobs.size(), 0);
  cols.assign(jobs.size(), 0);

  // Each job reads, prepares and computes into its own row; the workers keep
  // their errors to themselves, so files are read side by side. After a
  // failure the jobs not yet started are skipped.
  struct Outcome {
    std::string error;  // empty: done (or skipped after a failure)
    int32_t rows = 0;
    int32_t cols = 0;
  };
  std::atomic<bool> failed{false};
  const auto work = [&](std::size_t i) {
    Outcome outcome;
    // After any failure, jobs not yet started return an empty outcome without reading anything;
    // the call still fails through the failing job's error.
    if (failed.load()) return outcome;
    const FeatureJob& job = jobs[i];
    imagefile::GreyImage loaded;
    imagefile::GreyImage prepared;
    const imagefile::GreyImage* image = job.image != nullptr ? job.image : &loaded;  // kept in memory: not copied
    // Short-circuits: a job with an image in memory never reads its path, and `loaded` stays
    // empty.
    bool ok = job.image != nullptr || imagefile::loadGreyImage(job.path, loaded, imagefile::PaletteUse::kGreyLevels);
    if (ok && job.prepare) {
      ok = job.prepare(*image, prepared.pixels, prepared.rows, prepared.cols);
      // From here on the features, and the size reported, come from the prepared copy.
      image = &prepared;
    }
    ok = ok &&
         scoring::imageFeatures(image->pixels.data(), image->rows, image->cols, table.row(static_cast<int32_t>(i)));
    if (!ok) {
      const std::string why = base::takeErrorMessage();
      // The path is put in front unless the message already contains it.
      outcome.error = why.find(job.path) == std::string::npos ? job.path + ": " + why : why;
      failed.store(true);
    } else {
      outcome.rows = image->rows;
      outcome.cols = image->cols;
    }
    return outcome;
  };

  ProgressBar bar(label, static_cast<int64_t>(jobs.size()));
  bar.update(0);
  // The first failing job in list order is the one reported.
  std::string failure;
  base::runInOrder<Outcome>(jobs.size(), threads, work, [&](std::size_t i, const Outcome& outcome) {
    // Only the first non-empty error in callback order is kept; once one is kept the bar stops
    // advancing.
    if (failure.empty()) failure = outcome.error;
    rows[i] = outcome.rows;
    cols[i] = outcome.cols;
    if (failure.empty()) bar.update(static_cast<int64_t>(i + 1));
  });
  bar.finish();
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  return true;
}

}  // namespace ridgekit::tools
