// The operating system's version.
#pragma once

#include <cstdint>
#include <optional>

namespace ridgekit::platform {

struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;  // the third number of the release, 0 when absent
};

// False when the system does not tell.
bool queryOsVersion(OsVersion* out);

// The record of the platform's version query (148 bytes). The caller sets size to
// 148 before the query; a record of another size is refused.
struct OsVersionRecord {
  uint32_t size = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 0;  // kOsPlatformId on this platform
  char detail[128] = {};    // the system's release text, cut to 127 characters and terminated
};
static_assert(sizeof(OsVersionRecord) == 148);
inline constexpr uint32_t kOsVersionRecordSize = 148;
inline constexpr uint32_t kOsPlatformId = 2;

// The version query as a function: nonzero when it filled the record.
using OsVersionQueryFn = int32_t (*)(OsVersionRecord* record);

// The platform's version query, bound at run time by the name of the system's
// release query for the lifetime of the object and unbound again at its end.
class OsVersionQuery {
 public:
  OsVersionQuery();
  ~OsVersionQuery();
  OsVersionQuery(const OsVersionQuery&) = delete;
  OsVersionQuery& operator=(const OsVersionQuery&) = delete;

  // Whether the query's entry point was found.
  bool available() const;
  // False when the query is missing, the record's size is not 148, or the query fails.
  bool query(OsVersionRecord* record) const;

 private:
  void* library_ = nullptr;
  void* entry_ = nullptr;  // the system's release query
  OsVersionQueryFn replaced_ = nullptr;
  bool isReplaced_ = false;
};

// Replaces the query that OsVersionQuery binds, for the whole process: a function
// (nullptr: the entry point is missing), or std::nullopt for the platform's own.
// Lets tests and simulations run on a system of any version.
void setOsVersionQueryOverride(std::optional<OsVersionQueryFn> query);

}  // namespace ridgekit::platform
