/*
 * Implements the levelled log. Each category's threshold is an atomic byte that starts unread and
 * is filled either once from RIDGEKIT_LOG by readEnvironment or at any time by
 * setLogConfiguration. Both paths share one parser that turns comma-separated entries into a
 * threshold per category. logEnabled checks those bytes before logWrite runs. logWrite formats
 * into a fixed buffer, then, under the sink's mutex, numbers the thread, picks the stream and
 * writes one flushed line.
 */
#include "base/log.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace ridgekit::base {

namespace log_detail {
// Every entry starts at kUnread, so the first logEnabled for a category goes through
// readEnvironment.
std::atomic<uint8_t> gThreshold[kLogCategoryCount] = {kUnread, kUnread, kUnread, kUnread};
}  // namespace log_detail

namespace {

constexpr const char* kCategoryNames[kLogCategoryCount] = {"transport", "reader", "detect", "image"};
constexpr const char* kLevelNames[] = {"off", "error", "warn", "info", "debug", "trace"};
// A bare category means its debug level: asked for by name, it should say what it does.
constexpr LogLevel kBareCategoryLevel = LogLevel::Debug;
// Longest message kept; longer ones are cut (the line says so by its end).
constexpr std::size_t kMessageLimit = 1024;

// State shared by all writers and touched only under its mutex; start is taken on the first call
// of sink(), so the printed seconds count from then.
struct Sink {
  std::mutex mutex;
  std::FILE* stream = nullptr;  // set by setLogStream; nullptr: the file or standard error
  std::FILE* file = nullptr;    // RIDGEKIT_LOG_FILE, opened on the first event
  // Set on the first lookup, so a missing or unopenable RIDGEKIT_LOG_FILE is tried and reported
  // only once.
  bool fileTried = false;
  int nextThread = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Sink& sink() {
  static Sink s;
  return s;
}

// 0 until the thread's first event; it then takes its number from Sink::nextThread under the
// mutex.
thread_local int tThreadNumber = 0;

bool parseLevel(std::string_view text, LogLevel* level) {
  for (std::size_t i = 0; i < std::size(kLevelNames); ++i) {
    if (text == kLevelNames[i]) {
      *level = static_cast<LogLevel>(i);
      return true;
    }
  }
  return false;
}

int parseCategory(std::string_view text) {
  // kLogCategoryCount stands for every category; -1 means an unknown name.
  if (text == "all" || text == "*") return kLogCategoryCount;
  for (int i = 0; i < kLogCategoryCount; ++i) {
    if (text == kCategoryNames[i]) return i;
  }
  return -1;
}

// Parses the setting into thresholds; false and the first problem in *error when an entry
// is not understood (the others still count).
bool parse(std::string_view setting, uint8_t (&thresholds)[kLogCategoryCount], std::string* error) {
  // Starts from all off, so categories no entry names stay off.
  for (uint8_t& t : thresholds) t = static_cast<uint8_t>(LogLevel::Off);
  bool ok = true;
  const auto fail = [&](const std::string& why) {
    if (ok && error != nullptr) *error = why;
    ok = false;
  };
  while (!setting.empty()) {
    const std::size_t comma = setting.find(',');
    std::string_view entry = setting.substr(0, comma);
    setting = comma == std::string_view::npos ? std::string_view{} : setting.substr(comma + 1);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry.empty()) continue;
    const std::size_t colon = entry.find(':');
    int category = -1;
    LogLevel level = kBareCategoryLevel;
    // Without a colon, a level name such as "warn" is tried first and applies to every category;
    // otherwise the entry must be a category, taken at the debug level.
    if (colon == std::string_view::npos) {
      if (!parseLevel(entry, &level)) {
        category = parseCategory(entry);
        level = kBareCategoryLevel;
        if (category < 0) {
          fail("unknown category or level \"" + std::string(entry) + "\"");
          continue;
        }
      } else {
        category = kLogCategoryCount;
      }
    } else {
      category = parseCategory(entry.substr(0, colon));
      if (category < 0) {
        fail("unknown category \"" + std::string(entry.substr(0, colon)) + "\"");
        continue;
      }
      if (!parseLevel(entry.substr(colon + 1), &level)) {
        fail("unknown level \"" + std::string(entry.substr(colon + 1)) + "\"");
        continue;
      }
    }
    // Entries apply left to right, so later ones override earlier ones: "debug,reader:warn" leaves
    // reader at warn and the rest at debug.
    for (int i = 0; i < kLogCategoryCount; ++i) {
      if (category == kLogCategoryCount || category == i) thresholds[i] = static_cast<uint8_t>(level);
    }
  }
  return ok;
}

void store(const uint8_t (&thresholds)[kLogCategoryCount]) {
  for (int i = 0; i < kLogCategoryCount; ++i) log_detail::gThreshold[i].store(thresholds[i]);
}

std::FILE* streamLocked(Sink& s) {
  if (s.stream != nullptr) return s.stream;
  if (!s.fileTried) {
    s.fileTried = true;
    const char* path = std::getenv("RIDGEKIT_LOG_FILE");
    if (path != nullptr && *path != '\0') {
      s.file = std::fopen(path, "a");
      if (s.file == nullptr) std::fprintf(stderr, "ridgekit: RIDGEKIT_LOG_FILE: cannot open %s for appending\n", path);
    }
  }
  return s.file != nullptr ? s.file : stderr;
}

}  // namespace

namespace log_detail {

uint8_t readEnvironment(LogCategory category) noexcept {
  static std::once_flag once;
  try {
    // call_once lets only one thread parse; threads arriving meanwhile wait until it is done.
    std::call_once(once, [] {
      uint8_t thresholds[kLogCategoryCount];
      const char* setting = std::getenv("RIDGEKIT_LOG");
      std::string error;
      if (!parse(setting != nullptr ? setting : "", thresholds, &error)) {
        std::fprintf(stderr, "ridgekit: RIDGEKIT_LOG: %s (ignored)\n", error.c_str());
      }
      // Only categories nobody configured meanwhile take the environment's level.
      for (int i = 0; i < kLogCategoryCount; ++i) {
        uint8_t expected = kUnread;
        gThreshold[i].compare_exchange_strong(expected, thresholds[i]);
      }
    });
  } catch (...) {
    // If the parse throws, every category still unread goes Off, so logEnabled stops calling
    // readEnvironment for it.
    for (auto& t : gThreshold) {
      uint8_t expected = kUnread;
      t.compare_exchange_strong(expected, static_cast<uint8_t>(LogLevel::Off));
    }
  }
  return gThreshold[static_cast<int>(category)].load();
}

}  // namespace log_detail

bool setLogConfiguration(const std::string& setting, std::string* error) {
  uint8_t thresholds[kLogCategoryCount];
  const bool ok = parse(setting, thresholds, error);
  // Stores even when the parse fails, so understood entries take effect. The four stores are
  // separate, so a concurrent reader may briefly see a mix of old and new levels.
  store(thresholds);
  return ok;
}

void setLogStream(std::FILE* stream) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.stream = stream;
}

void logWrite(LogCategory category, LogLevel level, const char* format, ...) noexcept {
  char message[kMessageLimit];
  va_list args;
  va_start(args, format);
  // Formats outside the lock; vsnprintf cuts the text to kMessageLimit - 1 bytes and always
  // terminates it.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  try {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    if (tThreadNumber == 0) tThreadNumber = s.nextThread++;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s.start).count();
    std::FILE* out = streamLocked(s);
    // Elapsed milliseconds are split into seconds and a three-digit fraction: 12345 ms prints as
    // 12.345.
    std::fprintf(out, "ridgekit %u.%03u %s %s t%d: %s\n", static_cast<unsigned>(elapsed / 1000),
                 static_cast<unsigned>(elapsed % 1000), kCategoryNames[static_cast<int>(category)],
                 kLevelNames[static_cast<int>(level)], tThreadNumber, message);
    // Flushed after every event, so each line reaches the stream even if the process ends right
    // after.
    std::fflush(out);
  } catch (...) {
    // A lock the system refuses: the event is lost, the caller goes on.
  }
}

}  // namespace ridgekit::base
