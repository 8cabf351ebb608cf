/*
 * Reads a CSV manifest into entries and numbers their groups. readManifest finds columns by name
 * in the first line, splits each later line with splitCsv, checks file, label and dpi, and
 * resolves relative file names against the manifest's folder. It takes the group name from the
 * group column, else the finger column, else a finger number parsed from the file name, else the
 * file itself. groupNumbers then maps those names to dense numbers in name order.
 */
#include "tools/manifest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/file_kind.h"

namespace ridgekit::tools {
namespace {

// Splits one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> splitCsv(const std::string& line) {
  // Starts with one empty field, so an empty line gives one empty field and "a,,b" gives three.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote and a single quote ends the quoted
      // part; example: "x""y",z gives x"y and z.
      if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        fields.back() += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      fields.emplace_back();
    } else if (ch != '\r') {
      fields.back() += ch;
    }
  }
  return fields;
}

// The finger number of a file name <finger>_<impression>.<ext> (both parts
// digits), or "" when the name has another form.
std::string fingerOfName(const std::string& file) {
  const std::string name = std::filesystem::path(file).stem().string();
  const std::size_t cut = name.find('_');
  // Only the first underscore splits the name; example: 12_3.png gives "12", while 12_a.png,
  // _3.png, 12_.png and 1_2_3.png give "".
  if (cut == 0 || cut == std::string::npos || cut + 1 == name.size()) return "";
  const auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string finger = name.substr(0, cut);
  return digits(finger) && digits(name.substr(cut + 1)) ? finger : "";
}

int columnOf(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool readManifest(const std::string& path, std::vector<ManifestEntry>& out, std::string& error) {
  // Refused before opening: a FIFO would wait for a writer, a directory reads as nothing.
  switch (base::fileKindOf(path)) {
    case base::FileKind::kDirectory:
      error = "manifest " + path + " is a directory, not a file";
      return false;
    case base::FileKind::kOther:
      error = "manifest " + path + " is not a regular file (a pipe, device or socket)";
      return false;
    case base::FileKind::kRegular:
    // A missing file falls through so the failed open below reports it.
    case base::FileKind::kMissing:
      break;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open manifest " + path;
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string line;
  // A file with no header line is refused as empty.
  if (!std::getline(in, line)) {
    error = "manifest " + path + " is empty";
    return false;
  }
  const auto header = splitCsv(line);
  const int fileColumn = columnOf(header, "file");
  const int labelColumn = columnOf(header, "label");
  const int materialColumn = columnOf(header, "material");
  const int dpiColumn = columnOf(header, "dpi");
  const int setColumn = columnOf(header, "set");
  const int groupColumn = columnOf(header, "group");
  const int fingerColumn = columnOf(header, "finger");
  // Other columns are optional; columnOf gives -1 for an absent one and `at` then yields "".
  if (fileColumn < 0 || labelColumn < 0) {
    error = "manifest " + path + " has no 'file' and 'label' columns in its first line";
    return false;
  }
  out.clear();
  for (int lineNo = 2; std::getline(in, line); ++lineNo) {
    if (line.empty() || line == "\r") continue;
    // A NUL would silently cut the file name where the file system reads it.
    if (line.find('\0') != std::string::npos) {
      error = "manifest " + path + " line " + std::to_string(lineNo) + ": holds a NUL byte";
      return false;
    }
    const auto fields = splitCsv(line);
    const auto at = [&](int column) -> std::string {
      // Columns beyond a short row read as empty.
      return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? fields[static_cast<std::size_t>(column)]
                                                                             : std::string();
    };
    ManifestEntry entry;
    const std::string file = at(fileColumn);
    const std::string label = at(labelColumn);
    if (file.empty() || (label != "0" && label != "1")) {
      error = "manifest " + path + " line " + std::to_string(lineNo) + ": needs a file and a label of 0 or 1";
      return false;
    }
    const std::filesystem::path p(file);
    // Relative names are taken from the manifest's folder, not the working directory.
    entry.path = p.is_absolute() ? file : (folder / p).string();
    entry.label = label == "1" ? 1 : 0;
    entry.material = at(materialColumn);
    const std::string dpi = at(dpiColumn);
    if (!dpi.empty()) {
      // At most five digits keeps stoi from overflowing; anything else, such as a sign or a space,
      // becomes 0 and fails the range check. Example: "500" passes, while "50" and "3000" fail.
      const bool digits = dpi.size() <= 5 && dpi.find_first_not_of("0123456789") == std::string::npos;
      entry.dpi = digits ? std::stoi(dpi) : 0;
      if (entry.dpi < 100 || entry.dpi > 2000) {
        error = "manifest " + path + " line " + std::to_string(lineNo) + ": dpi '" + dpi +
                "' is not a resolution of 100 to 2000";
        return false;
      }
    }
    entry.set = at(setColumn);
    entry.group = at(groupColumn);
    if (entry.group.empty() && !at(fingerColumn).empty()) entry.group = "finger " + at(fingerColumn);
    if (entry.group.empty()) {
      const std::string finger = fingerOfName(file);
      // Finger numbers count within a set (without one, within a folder) and class.
      const std::string within = entry.set.empty() ? p.parent_path().generic_string() : entry.set;
      // Example: file "set1/7_2.png" with no set column and label 1 gives group "set1 1 7"; a name
      // not of that form gives "file " plus the name, one group per file.
      entry.group = finger.empty() ? "file " + file : within + " " + label + " " + finger;
    }
    out.push_back(std::move(entry));
  }
  if (out.empty()) {
    error = "manifest " + path + " lists no images";
    return false;
  }
  return true;
}

std::vector<int32_t> groupNumbers(const std::vector<ManifestEntry>& entries) {
  std::map<std::string, int32_t> number;
  // std::map orders the names, so numbers follow name order rather than manifest order, and
  // entries with the same name share one number.
  for (const ManifestEntry& e : entries) number.emplace(e.group, 0);
  int32_t next = 0;
  // Example: groups "b", "a", "b" give numbers 1, 0, 1.
  for (auto& [name, n] : number) n = next++;
  std::vector<int32_t> out;
  out.reserve(entries.size());
  for (const ManifestEntry& e : entries) out.push_back(number[e.group]);
  return out;
}

}  // namespace ridgekit::tools
