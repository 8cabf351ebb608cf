/*
 * Writes per-image scores as a CSV and lists the groups a model gets wrong most often. Both use
 * hasScore to skip entries a model did not score. The table is built whole in memory and then
 * handed to an AtomicFile. The listing tallies images per group, keeps the groups with at least
 * one wrong image, and sorts them worst first.
 */
#include "tools/score_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/atomic_file.h"
#include "base/text_routines.h"
#include "tools/pad_metrics.h"

namespace ridgekit::tools {
namespace {

// An empty `scored` means every entry has a score; otherwise `scored` is indexed like entries and
// scores, so it must be as long as entries.
bool hasScore(const ModelScores& m, std::size_t e) { return m.scored.empty() || m.scored[e] != 0; }

}  // namespace

bool writeScoreTable(const std::string& path, const std::vector<ManifestEntry>& entries,
                     const std::vector<std::string>& splits, const std::vector<ModelScores>& models,
                     std::string& error) {
  std::string text = "file,label,set,group";
  if (!splits.empty()) text += ",split";
  for (const ModelScores& m : models) {
    std::string column = m.name;
    // Header names are lower-cased byte by byte, ASCII A–Z only: "SVM" becomes "svm".
    std::transform(column.begin(), column.end(), column.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    text += "," + column;
  }
  text += "\n";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    bool any = false;
    for (const ModelScores& m : models) any = any || hasScore(m, e);
    // Rows that no model scored are left out entirely.
    if (!any) continue;
    const ManifestEntry& entry = entries[e];
    text += base::csvCell(entry.path) + "," + std::to_string(entry.label) + "," + base::csvCell(entry.set) + "," +
            base::csvCell(entry.group);
    if (!splits.empty()) text += "," + base::csvCell(splits[e]);
    // An unscored cell stays empty, so every row keeps one comma per column.
    for (const ModelScores& m : models) text += "," + (hasScore(m, e) ? std::to_string(m.scores[e]) : std::string());
    text += "\n";
  }
  base::AtomicFile file(path);
  if (!file.open()) {
    // refusedReadOnly separates an existing file that could not be replaced from a path where
    // nothing could be created.
    error = file.refusedReadOnly() ? "cannot replace " + path + " (not writable)" : "cannot create " + path;
    return false;
  }
  // Because of ||, the commit is only attempted once the whole text has been written; a short
  // write and a failed commit both report "cannot write".
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.commit()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

void printGroupsMostOftenWrong(const std::vector<ManifestEntry>& entries, const ModelScores& model, int32_t threshold,
                               std::size_t limit, const std::string& indent) {
  struct Tally {
    std::string group;
    int label = 0;
    int32_t wrong = 0, total = 0;
  };
  std::map<std::string, Tally> byGroup;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (!hasScore(model, e)) continue;
    // Each image of a group overwrites the label, so the label printed is that of the group's last
    // scored image.
    Tally& t = byGroup[entries[e].group];
    t.group = entries[e].group;
    t.label = entries[e].label;
    ++t.total;
    if (judgedWrong(model.scores[e], entries[e].label, threshold)) ++t.wrong;
  }
  std::vector<Tally> wrong;
  for (const auto& [name, t] : byGroup) {
    if (t.wrong > 0) wrong.push_back(t);
  }
  if (wrong.empty()) return;
  // The share is compared by cross-multiplying in 64 bits, so 3 of 4 beats 3 of 10 because 3 × 10
  // = 30 > 3 × 4 = 12. The stable sort keeps the map's name order for groups equal in both count
  // and share.
  std::stable_sort(wrong.begin(), wrong.end(), [](const Tally& a, const Tally& b) {
    if (a.wrong != b.wrong) return a.wrong > b.wrong;
    // The larger share first: a.wrong / a.total > b.wrong / b.total.
    return static_cast<int64_t>(a.wrong) * b.total > static_cast<int64_t>(b.wrong) * a.total;
  });
  std::printf("%sgroups most often wrong (%zu of %zu groups have an image judged wrong):\n", indent.c_str(),
              wrong.size(), byGroup.size());
  // `limit` caps the lines printed, while the heading still counts every group with a wrong image.
  for (std::size_t i = 0; i < wrong.size() && i < limit; ++i) {
    const Tally& t = wrong[i];
    std::printf("%s  %-28s %s  %d of %d %s\n", indent.c_str(), base::displayName(t.group).c_str(),
                t.label == 1 ? "live      " : "artificial", t.wrong, t.total, t.label == 1 ? "refused" : "accepted");
  }
}

}  // namespace ridgekit::tools
