#include "platform/profile_file.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace ridgekit::platform {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  const auto data = readWholeFile(path);
  if (!data) return lines;
  std::string line;
  for (uint8_t b : *data) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::optional<std::string_view> sectionName(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return trim(line.substr(1, line.size() - 2));
}

// Splits "key = value"; nothing for comments and lines without '='.
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

}  // namespace

int32_t readProfileInt(const std::string& path, const std::string& section, const std::string& key, int32_t fallback) {
  bool inSection = false;
  for (const std::string& line : readLines(path)) {
    if (const auto name = sectionName(line)) {
      inSection = sameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    const auto kv = keyValue(line);
    if (!kv || !sameName(kv->first, key)) continue;
    int32_t value = 0;
    std::string_view text = kv->second;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc() && ptr != text.data()) ? value : fallback;
  }
  return fallback;
}

bool writeProfileInt(const std::string& path, const std::string& section, const std::string& key, int32_t value) {
  std::vector<std::string> lines = readLines(path);
  const std::string entry = key + "=" + std::to_string(value);
  bool inSection = false;
  bool done = false;
  std::size_t sectionEnd = lines.size();  // where to add the key when the section lacks it
  bool sectionFound = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    if (const auto name = sectionName(lines[i])) {
      if (inSection) {
        sectionEnd = i;
        inSection = false;
      }
      if (!sectionFound && sameName(*name, section)) {
        inSection = true;
        sectionFound = true;
        sectionEnd = lines.size();
      }
      continue;
    }
    if (!inSection) continue;
    if (const auto kv = keyValue(lines[i]); kv && sameName(kv->first, key)) {
      lines[i] = std::string(kv->first) + "=" + std::to_string(value);  // keeps the key's spelling
      done = true;
    }
  }
  if (!done) {
    if (sectionFound) {
      // Keep the key before any blank lines that close the section.
      while (sectionEnd > 0 && trim(lines[sectionEnd - 1]).empty() && !sectionName(lines[sectionEnd - 1])) --sectionEnd;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return writeFileAtomically(path, text.data(), text.size());
}

}  // namespace ridgekit::platform
