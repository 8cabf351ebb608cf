/*
 * Turns manifest entries into feature rows for training and evaluation. computeSamples builds one
 * feature job per image and per mirrored or augmented copy, runs them all through
 * computeFeatureJobs, and records for every row its entry, whether it is the original, and the
 * size its features were computed at. pickRows and limitsOf then select rows for a set of flagged
 * entries and derive size limits from the originals among them. fittedFeatures reuses each flagged
 * entry's original row when that size lies within given limits, recomputes the others through
 * prepareForModel, and merges both back in manifest order.
 */
#include "tools/training_data.h"

#include "scoring/resolution_scoring.h"

namespace ridgekit::tools {
namespace {

// True when both sides lie within the inclusive bounds of limits; the signed sides are compared as
// unsigned values.
bool within(const model::SizeLimits& limits, int32_t rows, int32_t cols) {
  const auto r = static_cast<uint32_t>(rows);
  const auto c = static_cast<uint32_t>(cols);
  return r >= limits.minRows && r <= limits.maxRows && c >= limits.minCols && c <= limits.maxCols;
}

}  // namespace

// A dpi of 0 in the manifest row means none was given, so the command's default applies.
int32_t entryDpi(const ManifestEntry& e, const SampleOptions& options) {
  return e.dpi != 0 ? e.dpi : options.defaultDpi;
}

bool computeSamples(const std::vector<ManifestEntry>& entries, const SampleOptions& options, SampleTable& out,
                    std::string& error) {
  // Resetting first keeps rows of an earlier call from mixing with these.
  out = SampleTable();
  std::vector<FeatureJob> jobs;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const int32_t dpi = entryDpi(entries[e], options);
    // Label 1 takes copyLive; every other label takes copyArtificial.
    const bool copied = entries[e].label == 1 ? options.copyLive : options.copyArtificial;
    // Row 0 is the image itself, then its mirror image when asked, then the
    // augmented copies 1.. (numbered alike with or without the mirror).
    const int32_t mirrored = options.mirror ? 1 : 0;
    // Example: mirror on and 3 copies for a copied class give k = 0..4, where k 0 is the image, k
    // 1 the mirror (copy 0) and k 2..4 the copies 1..3; with the mirror off, copy equals k and
    // copies run k 1..3.
    for (int32_t k = 0; k <= mirrored + (copied ? options.copies : 0); ++k) {
      const int32_t copy = k - mirrored;
      FeatureJob job;
      job.path = entries[e].path;
      // copy is -1 for the image and 0 for the mirror, so both take plain resampling; only k tells
      // them apart.
      if (copy <= 0) {
        const bool mirror = k != 0;
        job.prepare = [dpi, mirror](const imagefile::GreyImage& in, std::vector<uint8_t>& px, int32_t& r, int32_t& c) {
          if (!scoring::resampleForFeatures(in.pixels.data(), in.rows, in.cols, dpi, px, r, c)) return false;
          if (mirror) scoring::mirrorImage(px, r, c);
          return true;
        };
      } else {
        // Copies are drawn from the seed, the image's place in the manifest
        // and the copy number alone, so they do not depend on thread timing.
        const scoring::AugmentDraw draw = scoring::drawAugmentation(
            options.augment, options.seed, static_cast<uint64_t>(e), static_cast<uint64_t>(copy));
        job.prepare = [dpi, draw](const imagefile::GreyImage& in, std::vector<uint8_t>& px, int32_t& r, int32_t& c) {
          // The resolution was checked with the manifest; a read image has sides of 1 and more.
          scoring::augmentImage(in.pixels.data(), in.rows, in.cols, dpi, draw, px, r, c);
          return true;
        };
      }
      jobs.push_back(std::move(job));
      // These per-row vectors grow in step with jobs, so row i of every vector belongs to job i.
      out.source.push_back(static_cast<int32_t>(e));
      // Only k 0 counts as original; the mirror row is marked as a copy.
      out.original.push_back(k == 0 ? 1 : 0);
      out.table.labels.push_back(entries[e].label);
    }
  }
  // The labels are moved out while computeFeatureJobs fills out.table and put back afterwards, in
  // the jobs' row order; on failure they are not put back.
  std::vector<int32_t> labels = std::move(out.table.labels);
  if (!computeFeatureJobs(jobs, options.threads, "features", out.table, out.rows, out.cols, error)) return false;
  out.table.labels = std::move(labels);
  return true;
}

model::FeatureTable pickRows(const SampleTable& samples, const std::vector<uint8_t>& useEntry, bool withCopies,
                             std::vector<std::size_t>& picked) {
  // picked starts empty and receives indices in ascending row order.
  picked.clear();
  for (std::size_t i = 0; i < samples.source.size(); ++i) {
    // useEntry is indexed by entry number, so it needs an element for every entry that any row
    // comes from.
    if (useEntry[static_cast<std::size_t>(samples.source[i])] != 0 && (withCopies || samples.original[i] != 0)) {
      picked.push_back(i);
    }
  }
  model::FeatureTable t;
  t.features = samples.table.features;
  t.samples = static_cast<int32_t>(picked.size());
  // Rows are stored one after another, features values each, so the total is known in advance.
  t.values.reserve(picked.size() * static_cast<std::size_t>(t.features));
  for (std::size_t i : picked) {
    const int32_t* row = samples.table.row(static_cast<int32_t>(i));
    t.values.insert(t.values.end(), row, row + t.features);
    t.labels.push_back(samples.table.labels[i]);
  }
  return t;
}

// Only original rows extend the limits; when picked holds no original the default-constructed
// SizeLimits is returned.
model::SizeLimits limitsOf(const SampleTable& samples, const std::vector<std::size_t>& picked) {
  model::SizeLimits limits;
  for (std::size_t i : picked) {
    if (samples.original[i] != 0) model::updateSizeLimits(limits, samples.rows[i], samples.cols[i]);
  }
  return limits;
}

bool fittedFeatures(const std::vector<ManifestEntry>& entries, const SampleTable& samples,
                    const std::vector<uint8_t>& useEntry, const model::SizeLimits& limits, const SampleOptions& options,
                    model::FeatureTable& table, std::string& error) {
  // Where each flagged entry's original row is, and which need fitting.
  std::vector<std::size_t> originalRow(entries.size(), 0);
  // computeSamples gives each entry exactly one original row, so every flagged entry gets its true
  // row here.
  for (std::size_t i = 0; i < samples.source.size(); ++i) {
    if (samples.original[i] != 0) originalRow[static_cast<std::size_t>(samples.source[i])] = i;
  }
  std::vector<FeatureJob> jobs;
  std::vector<std::size_t> jobEntry;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (useEntry[e] == 0) continue;
    const std::size_t row = originalRow[e];
    // An entry whose original already fits the limits keeps its row; only the others become jobs.
    if (within(limits, samples.rows[row], samples.cols[row])) continue;
    const int32_t dpi = entryDpi(entries[e], options);
    jobs.push_back({entries[e].path,
                    [dpi, limits](const imagefile::GreyImage& in, std::vector<uint8_t>& px, int32_t& r, int32_t& c) {
                      return scoring::prepareForModel(in.pixels.data(), in.rows, in.cols, dpi, limits, px, r, c);
                    }});
    // jobEntry grows with e, so it is ascending and job i's row in refitted belongs to
    // jobEntry[i].
    jobEntry.push_back(e);
  }
  model::FeatureTable refitted;
  std::vector<int32_t> rows, cols;
  // With no job computeFeatureJobs is never called and refitted stays empty.
  if (!jobs.empty() && !computeFeatureJobs(jobs, options.threads, "fitting", refitted, rows, cols, error)) {
    return false;
  }
  // table is replaced only after every job succeeded; on failure it is left as the caller gave it.
  table = model::FeatureTable();
  table.features = samples.table.features;
  std::size_t nextJob = 0;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (useEntry[e] == 0) continue;
    const int32_t* row = nullptr;
    // Because jobEntry is ascending, one cursor walking it alongside e finds each refitted row in
    // turn.
    if (nextJob < jobEntry.size() && jobEntry[nextJob] == e) {
      row = refitted.row(static_cast<int32_t>(nextJob++));
    } else {
      row = samples.table.row(static_cast<int32_t>(originalRow[e]));
    }
    table.values.insert(table.values.end(), row, row + table.features);
    // The label comes from the manifest entry, one row per flagged entry.
    table.labels.push_back(entries[e].label);
  }
  table.samples = static_cast<int32_t>(table.labels.size());
  return true;
}

}  // namespace ridgekit::tools
