/*
 * Parses a command's arguments in one pass inside the constructor. Each word becomes a positional,
 * a valued option or a flag, and only the first error found is kept. The getters then read the
 * stored maps, and integer can still record a first error after construction.
 */
#include "tools/args.h"

#include <charconv>

namespace ridgekit::tools {

Args::Args(const std::vector<std::string>& args, const std::set<std::string>& valued, std::set<std::string> flags) {
  // --help and -h are accepted as flags for every command, whatever the caller lists.
  flags.insert("--help");
  flags.insert("-h");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and any word not starting with '-' are positional. After "--", every remaining
    // word is positional, even one starting with '-'.
    if (a.size() < 2 || a[0] != '-' || a == "--") {
      if (a == "--") {
        for (++i; i < args.size(); ++i) positional_.push_back(args[i]);
        break;
      }
      positional_.push_back(a);
      continue;
    }
    std::string name = a;
    std::optional<std::string> inlineValue;
    // Only the first '=' splits: "--out=a=b" gives the name "--out" and the value "a=b".
    if (const auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      inlineValue = a.substr(eq + 1);
    }
    if (valued.count(name) != 0) {
      if (present_.count(name) != 0 && error_.empty()) error_ = "option " + name + " given more than once";
      if (inlineValue) {
        values_[name] = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next word is taken as the value even when it starts with '-': "--out --sim" sets
        // --out to "--sim".
        values_[name] = args[++i];
      } else {
        if (error_.empty()) error_ = "option " + name + " needs a value";
        continue;
      }
      present_.insert(name);
    } else if (flags.count(name) != 0 && !inlineValue) {
      present_.insert(name);
    } else if (error_.empty()) {
      error_ = "unknown option " + a;
    }
  }
  if (error_.empty() && help()) throw HelpRequested{};
}

bool Args::has(const std::string& name) const { return present_.count(name) != 0; }

std::optional<std::string> Args::value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

int64_t Args::integer(const std::string& name, int64_t fallback, int64_t lo, int64_t hi) {
  const auto text = value(name);
  if (!text) return fallback;
  int64_t v = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  const auto [ptr, ec] = std::from_chars(first, last, v);
  // The whole text must be the number. For "12x", from_chars stops early, so ptr != last refuses
  // it, as it refuses a value outside [lo, hi].
  if (ec != std::errc() || ptr != last || v < lo || v > hi) {
    if (error_.empty()) {
      error_ = "option " + name + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
               ", not '" + *text + "'";
    }
    return fallback;
  }
  return v;
}

}  // namespace ridgekit::tools
