#include "tools/feature_batch.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/error_registry.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "platform/terminal.h"
#include "scoring/scoring_context.h"

namespace ridgekit::tools {

ProgressBar::ProgressBar(std::string label, int64_t total)
    : label_(std::move(label)),
      total_(total > 0 ? total : 1),
      shown_(!label_.empty() && platform::standardErrorIsTerminal()) {}

void ProgressBar::update(int64_t done) {
  if (!shown_) return;
  started_ = true;
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(done * kWidth / total_);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r%s [%s] %lld/%lld", label_.c_str(), bar.c_str(), static_cast<long long>(done),
               static_cast<long long>(total_));
  std::fflush(stderr);
}

void ProgressBar::finish() {
  if (started_) std::fputc('\n', stderr);
  shown_ = false;
  started_ = false;
}

int32_t defaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n > 8 ? 8 : static_cast<int32_t>(n));
}

bool computeFeatureBatch(const std::vector<std::string>& paths, int32_t threads, const std::string& label,
                         model::FeatureTable& table, model::SizeLimits& limits, std::string& error) {
  std::vector<FeatureJob> jobs;
  jobs.reserve(paths.size());
  for (const std::string& path : paths) jobs.push_back({path, nullptr});
  std::vector<int32_t> rows, cols;
  if (!computeFeatureJobs(jobs, threads, label, table, rows, cols, error)) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) model::updateSizeLimits(limits, rows[i], cols[i]);
  return true;
}

bool computeFeatureJobs(const std::vector<FeatureJob>& jobs, int32_t threads, const std::string& label,
                        model::FeatureTable& table, std::vector<int32_t>& rows, std::vector<int32_t>& cols,
                        std::string& error) {
  const auto count = static_cast<int32_t>(jobs.size());
  table.features = model::kFeatureCount;
  table.samples = count;
  table.values.assign(static_cast<std::size_t>(count) * model::kFeatureCount, 0);
  rows.assign(jobs.size(), 0);
  cols.assign(jobs.size(), 0);

  // The error registry is one unguarded process-wide record, so every step
  // that may raise an error runs under this lock: reading a file (the common
  // failure), preparing the image (resampling, fitting) and taking the
  // message. Enhancement and features run unlocked; they raise only when
  // memory runs out.
  std::mutex registryLock;
  std::mutex progressLock;
  std::condition_variable progressed;
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  int32_t done = 0;
  int32_t failedAt = count;
  std::string failure;

  const auto work = [&]() {
    for (;;) {
      const int32_t i = next.fetch_add(1);
      if (i >= count || failed.load()) return;
      const FeatureJob& job = jobs[static_cast<std::size_t>(i)];
      const std::string& path = job.path;
      imagefile::GreyImage loaded;
      imagefile::GreyImage prepared;
      const imagefile::GreyImage* image = job.image != nullptr ? job.image : &loaded;  // kept in memory: not copied
      std::string why;
      {
        std::lock_guard<std::mutex> hold(registryLock);
        if (job.image == nullptr && !imagefile::loadGreyImage(path, loaded, imagefile::PaletteUse::kGreyLevels)) {
          why = base::takeErrorMessage();
        } else if (job.prepare) {
          if (job.prepare(*image, prepared.pixels, prepared.rows, prepared.cols)) {
            image = &prepared;
          } else {
            why = base::takeErrorMessage();
          }
        }
      }
      if (why.empty() && !scoring::imageFeatures(image->pixels.data(), image->rows, image->cols, table.row(i))) {
        std::lock_guard<std::mutex> hold(registryLock);
        why = base::takeErrorMessage();
      }
      std::lock_guard<std::mutex> hold(progressLock);
      if (!why.empty()) {
        // The first failing image in list order is the one reported.
        if (i < failedAt) {
          failedAt = i;
          failure = why.find(path) == std::string::npos ? path + ": " + why : why;
        }
        failed.store(true);
      } else {
        rows[static_cast<std::size_t>(i)] = image->rows;
        cols[static_cast<std::size_t>(i)] = image->cols;
      }
      ++done;
      progressed.notify_one();
    }
  };

  ProgressBar bar(label, count);
  bar.update(0);
  const int32_t workers = threads < 1 ? 1 : (threads > count ? count : threads);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(workers));
  for (int32_t t = 0; t < workers; ++t) pool.emplace_back(work);
  {
    std::unique_lock<std::mutex> hold(progressLock);
    int32_t shown = 0;
    while (done < count && !failed.load()) {
      progressed.wait(hold, [&] { return done != shown || failed.load(); });
      shown = done;
      hold.unlock();
      bar.update(shown);
      hold.lock();
    }
  }
  for (std::thread& t : pool) t.join();
  bar.finish();
  if (failed.load()) {
    error = failure;
    return false;
  }
  return true;
}

}  // namespace ridgekit::tools
