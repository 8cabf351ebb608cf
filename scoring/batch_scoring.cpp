#include "scoring/batch_scoring.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/error_registry.h"
#include "base/text_routines.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/resolution_scoring.h"
#include "scoring/scoring_context.h"

namespace ridgekit::scoring {
namespace {

// The pending error of this thread as "name: reason" (the name left out when
// the reason already holds it); clears it.
std::string failureText(const std::string& path) {
  std::string why = base::takeErrorMessage(&base::displayName);
  if (why.empty()) why = "failed for an unknown reason";
  const std::string shown = base::displayName(path);
  return why.find(shown) == std::string::npos ? shown + ": " + why : why;
}

// Runs work(i) for i in [0, count) on `threads` threads and hands each
// result to deliver(i, result) on the calling thread in order of i, as soon
// as it and every earlier one are done. Each worker holds its own error scope.
template <typename Result, typename Work, typename Deliver>
void runInOrder(std::size_t count, int32_t threads, const Work& work, const Deliver& deliver) {
  if (count == 0) return;
  if (threads <= 1 || count == 1) {
    const base::ThreadErrorScope scope;
    for (std::size_t i = 0; i < count; ++i) deliver(i, work(i));
    return;
  }
  std::vector<std::optional<Result>> results(count);
  std::mutex lock;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  const auto worker = [&]() {
    const base::ThreadErrorScope scope;
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count || stop.load()) return;
      Result result = work(i);
      const std::lock_guard<std::mutex> hold(lock);
      results[i] = std::move(result);
      ready.notify_one();
    }
  };
  const std::size_t workers = static_cast<std::size_t>(threads) < count ? static_cast<std::size_t>(threads) : count;
  std::vector<std::thread> pool;
  pool.reserve(workers);
  // Joins the workers however this function is left (a sink that throws).
  struct Joiner {
    std::vector<std::thread>& pool;
    std::atomic<bool>& stop;
    ~Joiner() {
      stop.store(true);
      for (std::thread& t : pool) t.join();
    }
  } joiner{pool, stop};
  for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(worker);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return results[i].has_value(); });
      result = std::move(results[i]);
      results[i].reset();
    }
    deliver(i, *result);
  }
}

}  // namespace

std::size_t scoreImageFiles(const std::vector<std::string>& paths, int32_t dpi, int32_t selector, int32_t threads,
                            const ScoreSink& sink) {
  std::size_t failed = 0;
  const auto work = [&](std::size_t i) {
    ImageScore result;
    imagefile::GreyImage image;
    // The header first: a size the model cannot take is refused before decoding.
    int32_t rows = 0;
    int32_t columns = 0;
    if (imagefile::readImageSize(paths[i], rows, columns) && checkSizeForLoadedModel(rows, columns, dpi) &&
        imagefile::loadGreyImage(paths[i], image, imagefile::PaletteUse::kGreyLevels)) {
      result.score = scoreImageAtResolution(image.pixels.data(), image.rows, image.cols, dpi, selector);
    }
    if (result.score < 0) result.error = failureText(paths[i]);
    return result;
  };
  runInOrder<ImageScore>(paths.size(), threads, work, [&](std::size_t i, const ImageScore& result) {
    if (!result.error.empty()) ++failed;
    if (sink) sink(i, result);
  });
  return failed;
}

std::size_t imageFileFeatures(const std::vector<std::string>& paths, int32_t dpi, int32_t threads,
                              const FeatureSink& sink) {
  std::size_t failed = 0;
  const auto work = [&](std::size_t i) {
    ImageFeatures result;
    imagefile::GreyImage read;
    imagefile::GreyImage image;
    const bool ok =
        imagefile::loadGreyImage(paths[i], read, imagefile::PaletteUse::kGreyLevels) &&
        resampleToStandardDpi(read.pixels.data(), read.rows, read.cols, dpi, image.pixels, image.rows, image.cols) &&
        imageFeatures(image.pixels.data(), image.rows, image.cols, result.values.data());
    if (!ok) result.error = failureText(paths[i]);
    return result;
  };
  runInOrder<ImageFeatures>(paths.size(), threads, work, [&](std::size_t i, const ImageFeatures& result) {
    if (!result.error.empty()) ++failed;
    if (sink) sink(i, result);
  });
  return failed;
}

}  // namespace ridgekit::scoring
