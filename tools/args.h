// A small command-line parser: "--name value", "--name=value", flags and
// positional arguments, with errors that name the offending argument.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ridgekit::tools {

// Thrown by Args when --help or -h is given among otherwise valid arguments;
// the entry point catches it and prints the command's usage.
struct HelpRequested {};

// Every option may be given once: a valued option given again is refused
// (it would silently override the first), a repeated flag changes nothing.
class Args {
 public:
  // `valued` lists the options that take a value, `flags` those that do not.
  // Throws HelpRequested when --help or -h is present and nothing else is
  // wrong; with a mistake beside it, the mistake is reported instead.
  Args(const std::vector<std::string>& args, const std::set<std::string>& valued, std::set<std::string> flags);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool help() const { return has("--help") || has("-h"); }

  bool has(const std::string& name) const;
  std::optional<std::string> value(const std::string& name) const;
  // Integer option within [lo, hi]; records an error and returns fallback otherwise.
  int64_t integer(const std::string& name, int64_t fallback, int64_t lo, int64_t hi);
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> present_;
  std::vector<std::string> positional_;
  std::string error_;
};

}  // namespace ridgekit::tools
