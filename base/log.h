// A small levelled log for the reader side (transport, reader, detect), so a user
// with a misbehaving reader can send a trace, and for the image files (image:
// what the PNG library warns about while reading or writing a file).
//
// Off by default: nothing is written unless the environment variable RIDGEKIT_LOG
// names categories and levels, for example
//
//   RIDGEKIT_LOG=transport:debug,reader:info
//
// Entries are separated by commas; each is `category:level`, a bare `category`
// (its debug level) or a bare `level` (every category). Categories: transport,
// reader, detect, image, all. Levels, from quiet to chatty: off, error, warn, info, debug,
// trace. Lines go to the standard error stream, or, when RIDGEKIT_LOG_FILE names a
// file, are appended to that file. One line per event:
//
//   ridgekit 12.345 transport debug t1: claim: driver claim taken
//
// (seconds since the first event, category, level, the thread in order of first
// appearance, the message). A statement whose category and level are off costs one
// relaxed load of a byte and a comparison; its arguments are not evaluated.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ridgekit::base {

enum class LogCategory : uint8_t { Transport = 0, Reader = 1, Detect = 2, Image = 3 };
inline constexpr int kLogCategoryCount = 4;

enum class LogLevel : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

namespace log_detail {
// The most detailed level written per category; kUnread until the environment was read.
inline constexpr uint8_t kUnread = 0xFF;
extern std::atomic<uint8_t> gThreshold[kLogCategoryCount];
// Reads RIDGEKIT_LOG (once) and answers the category's threshold.
uint8_t readEnvironment(LogCategory category) noexcept;
}  // namespace log_detail

// Whether an event of this category and level is written.
inline bool logEnabled(LogCategory category, LogLevel level) noexcept {
  uint8_t threshold = log_detail::gThreshold[static_cast<int>(category)].load(std::memory_order_relaxed);
  if (threshold == log_detail::kUnread) [[unlikely]]
    threshold = log_detail::readEnvironment(category);
  return static_cast<uint8_t>(level) <= threshold;
}

#if defined(__MINGW32__)
#define RIDGEKIT_LOG_PRINTF_FORMAT __attribute__((format(gnu_printf, 3, 4)))
#elif defined(__GNUC__)
#define RIDGEKIT_LOG_PRINTF_FORMAT __attribute__((format(printf, 3, 4)))
#else
#define RIDGEKIT_LOG_PRINTF_FORMAT
#endif

// Writes one event as one line (printf format). Never throws: a log must not change
// what the code it watches does.
void logWrite(LogCategory category, LogLevel level, const char* format, ...) noexcept RIDGEKIT_LOG_PRINTF_FORMAT;

// Replaces the configuration with `setting` (the variable's syntax; "" turns everything
// off). False, with the reason in *error, when an entry is not understood; the entries
// that were understood still apply.
bool setLogConfiguration(const std::string& setting, std::string* error = nullptr);
// Where lines go from now on; nullptr: back to the standard error stream (or the
// RIDGEKIT_LOG_FILE file). The stream is not closed by the log.
void setLogStream(std::FILE* stream);

}  // namespace ridgekit::base

// RIDGEKIT_LOG(Transport, Debug, "claim: count %d", count);
#define RIDGEKIT_LOG(category, level, ...)                                                                          \
  do {                                                                                                              \
    if (::ridgekit::base::logEnabled(::ridgekit::base::LogCategory::category, ::ridgekit::base::LogLevel::level)) { \
      ::ridgekit::base::logWrite(::ridgekit::base::LogCategory::category, ::ridgekit::base::LogLevel::level,        \
                                 __VA_ARGS__);                                                                      \
    }                                                                                                               \
  } while (false)
