#include "tools/manifest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ridgekit::tools {
namespace {

// Splits one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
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

int columnOf(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool readManifest(const std::string& path, std::vector<ManifestEntry>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open manifest " + path;
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string line;
  if (!std::getline(in, line)) {
    error = "manifest " + path + " is empty";
    return false;
  }
  const auto header = splitCsv(line);
  const int fileColumn = columnOf(header, "file");
  const int labelColumn = columnOf(header, "label");
  const int materialColumn = columnOf(header, "material");
  const int groupColumn = columnOf(header, "group") >= 0 ? columnOf(header, "group") : columnOf(header, "finger");
  const int dpiColumn = columnOf(header, "dpi");
  const int setColumn = columnOf(header, "set");
  if (fileColumn < 0 || labelColumn < 0) {
    error = "manifest " + path + " has no 'file' and 'label' columns in its first line";
    return false;
  }
  out.clear();
  for (int lineNo = 2; std::getline(in, line); ++lineNo) {
    if (line.empty() || line == "\r") continue;
    const auto fields = splitCsv(line);
    const auto at = [&](int column) -> std::string {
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
    entry.path = p.is_absolute() ? file : (folder / p).string();
    entry.label = label == "1" ? 1 : 0;
    entry.material = at(materialColumn);
    entry.group = at(groupColumn);
    entry.set = at(setColumn);
    const std::string dpi = at(dpiColumn);
    if (!dpi.empty()) {
      char* end = nullptr;
      const long value = std::strtol(dpi.c_str(), &end, 10);
      if (*end != '\0' || value < 1 || value > 100000) {
        error = "manifest " + path + " line " + std::to_string(lineNo) + ": dpi '" + dpi + "' is not a resolution";
        return false;
      }
      entry.dpi = static_cast<int32_t>(value);
    }
    out.push_back(std::move(entry));
  }
  if (out.empty()) {
    error = "manifest " + path + " lists no images";
    return false;
  }
  return true;
}

}  // namespace ridgekit::tools
