// The barrier at the C ABI of the reader face.
//
// No exception may leave the library through an entry a C or Windows host calls (an
// exception crossing a C frame is undefined behaviour, and on 32-bit Windows it cannot
// even unwind through the host). Every extern "C" entry of the reader face, every
// operation of the handle's table and every callback the library receives from the
// system or runs on its own threads runs its body inside this barrier, which turns any
// exception into the entry's failure result.
//
// The rule for allocating below the barrier: the throwing forms (std::make_unique,
// std::make_shared, containers) everywhere, never `new (std::nothrow)`, which only
// covers the outer allocation while constructors and containers throw anyway.
// std::bad_alloc is caught only where running out of memory has a documented result of
// its own (the factories that then answer "none", the detector's missing state, the
// framework transport's missing mutex and failed request); everything else unwinds to
// the barrier, and the claim guards on the way give back whatever was claimed.
#pragma once

#include <exception>
#include <type_traits>

#include "base/log.h"
#include "ridgekit/reader.h"

namespace ridgekit::reader {

// The failure result of an entry: the general failure as a status, or as GetOption's
// byte; nothing for entries without a result.
template <typename R>
R FailureResult() noexcept {
  if constexpr (!std::is_void_v<R>) return static_cast<R>(ReaderStatusFailed);
}

// Says in the log (reader, error) which exception an entry turned into its failure
// result; called from the entry's catch block.
inline void LogCaughtException(const char* entry) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    RIDGEKIT_LOG(Reader, Error, "%s failed with an exception: %s", entry, e.what());
  } catch (...) {
    RIDGEKIT_LOG(Reader, Error, "%s failed with an exception", entry);
  }
}

// Runs body; any exception becomes FailureResult<R>().
template <typename R, typename Body>
R Guarded(const char* entry, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    LogCaughtException(entry);
    return FailureResult<R>();
  }
}

}  // namespace ridgekit::reader
