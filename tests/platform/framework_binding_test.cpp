/*
 * Tests loading of the framework module and binding of its seven entry points, the OS version
 * query wrapper and its override, and two further named-mutex behaviours: a lock abandoned by a
 * dead holder and per-thread ownership. The sim module variants lack some entry points, which
 * shows that a missing symbol binds as null without failing the bind. Binding is counted per
 * process: each successful bindFramework needs a matching unbindFramework, and the library path is
 * read only when the first user loads the module.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/biometric_framework.h"
#include "platform/dynamic_library.h"
#include "platform/named_mutex.h"
#include "platform/os_version.h"
#include "ridgekit/reader.h"
#include "sim/sim_framework.h"
#include "tests/support/temp_folder.h"

namespace ridgekit::platform {
namespace {

using testsupport::TempFolder;

TEST(DynamicLibrary, LoadsAModuleAndFindsOnlyTheEntryPointsItHas) {
  // A missing module gives null and leaves a non-empty error text.
  EXPECT_EQ(loadLibrary("/nonexistent/libnothing.so"), nullptr);
  EXPECT_FALSE(libraryError().empty());
  // This variant exports the open-session entry point but not the control or lock ones;
  // libraryFunction returns the same null as librarySymbol, typed as the function pointer.
  LibraryHandle module = loadLibrary(sim::kSimFrameworkNoControlModulePath);
  ASSERT_NE(module, nullptr) << libraryError();
  EXPECT_NE(librarySymbol(module, kFrameworkOpenSessionName), nullptr);
  EXPECT_EQ(librarySymbol(module, kFrameworkControlUnitName), nullptr);
  EXPECT_EQ(libraryFunction<FrameworkLockUnitFn>(module, kFrameworkLockUnitName), nullptr);
  freeLibrary(module);
}

TEST(FrameworkBinding, BindsTheSevenEntryPointsByNameAndUnbindsWithTheLastUser) {
  // A value-initialised table, used to show that after the last unbind every pointer is back to
  // empty.
  const FrameworkEntryPoints none{};
  while (frameworkBound()) unbindFramework();  // whatever an earlier test in this process left
  SetFrameworkLibraryPath("/nonexistent/libnothing.so");
  EXPECT_EQ(frameworkLibraryPath(), "/nonexistent/libnothing.so");
  // Setting the path only stores it; the bad path surfaces at bind time, and the failed bind
  // leaves nothing bound.
  EXPECT_FALSE(bindFramework());
  EXPECT_FALSE(frameworkBound());

  SetFrameworkLibraryPath(sim::kSimFrameworkModulePath);
  ASSERT_TRUE(bindFramework());
  const FrameworkEntryPoints all = frameworkEntryPoints();
  EXPECT_NE(all.openSession, nullptr);
  EXPECT_NE(all.closeSession, nullptr);
  EXPECT_NE(all.enumUnits, nullptr);
  EXPECT_NE(all.free, nullptr);
  EXPECT_NE(all.lockUnit, nullptr);
  EXPECT_NE(all.unlockUnit, nullptr);
  EXPECT_NE(all.controlUnit, nullptr);
  SetFrameworkLibraryPath(sim::kSimFrameworkNoUnitsModulePath);
  // A second bind while bound only adds a user: the new path is not loaded and the table keeps the
  // first module's pointers.
  EXPECT_TRUE(bindFramework()) << "already bound: the new path waits for the next load";
  EXPECT_EQ(frameworkEntryPoints().enumUnits, all.enumUnits);
  // Two binds need two unbinds; after the first the module stays loaded.
  unbindFramework();
  EXPECT_TRUE(frameworkBound()) << "one user is left";
  EXPECT_EQ(frameworkEntryPoints().enumUnits, all.enumUnits);
  unbindFramework();
  EXPECT_FALSE(frameworkBound());
  // An extra unbind at zero must change nothing, or the next bind would not load.
  unbindFramework();  // one too many changes nothing
  EXPECT_FALSE(frameworkBound());
  EXPECT_EQ(frameworkEntryPoints().openSession, none.openSession);

  // Now unbound, this bind loads the no-units path set earlier: its missing enumeration and free
  // entry points are null while the bind still succeeds.
  ASSERT_TRUE(bindFramework());
  EXPECT_EQ(frameworkEntryPoints().enumUnits, nullptr);
  EXPECT_EQ(frameworkEntryPoints().free, nullptr);
  EXPECT_NE(frameworkEntryPoints().controlUnit, nullptr);
  unbindFramework();

  // Null and empty both select the default library.
  SetFrameworkLibraryPath(nullptr);
  EXPECT_EQ(frameworkLibraryPath(), kDefaultFrameworkLibrary);
  SetFrameworkLibraryPath("");
  EXPECT_EQ(frameworkLibraryPath(), kDefaultFrameworkLibrary);
}

TEST(OsVersionQuery, FillsTheRecordFromTheSystemAndRefusesAWrongSize) {
  OsVersion expected;
  ASSERT_TRUE(queryOsVersion(&expected));
  const OsVersionQuery query;
  ASSERT_TRUE(query.available());
  OsVersionRecord record;
  // A default record has no size, and the query refuses any record whose size is not
  // kOsVersionRecordSize.
  EXPECT_FALSE(query.query(&record)) << "size not set";
  record.size = kOsVersionRecordSize;
  ASSERT_TRUE(query.query(&record));
  EXPECT_EQ(record.major, expected.major);
  EXPECT_EQ(record.minor, expected.minor);
  EXPECT_EQ(record.platformId, kOsPlatformId);
  EXPECT_NE(record.detail[0], '\0');
  // The detail text is filled and keeps a terminating zero in its last byte.
  EXPECT_EQ(record.detail[sizeof record.detail - 1], '\0');
}

TEST(OsVersionQuery, AnOverrideReplacesOrRemovesTheQuery) {
  // The override replaces the system call and fills only major and minor; a return of 1 counts as
  // success. A new query object is made after each change.
  setOsVersionQueryOverride([](OsVersionRecord* r) -> int32_t {
    r->major = 6;
    r->minor = 0;
    return 1;
  });
  {
    const OsVersionQuery query;
    OsVersionRecord record;
    record.size = kOsVersionRecordSize;
    ASSERT_TRUE(query.query(&record));
    EXPECT_EQ(record.major, 6u);
    EXPECT_EQ(record.minor, 0u);
  }
  // The cast picks the function-pointer form: an explicit null removes the query, so available()
  // is false; std::nullopt further down clears the override and restores the system query.
  setOsVersionQueryOverride(static_cast<OsVersionQueryFn>(nullptr));
  {
    const OsVersionQuery query;
    OsVersionRecord record;
    record.size = kOsVersionRecordSize;
    EXPECT_FALSE(query.available());
    EXPECT_FALSE(query.query(&record));
  }
  setOsVersionQueryOverride(std::nullopt);
  EXPECT_TRUE(OsVersionQuery().available());
}

TEST(NamedMutex, ALockLeftMarkedByADeadHolderIsReportedAbandonedOnce) {
  TempFolder tmp;
  setNamedMutexFolder(tmp.file("locks"));
  {
    NamedMutex a("reader3");
    ASSERT_EQ(a.lock(0), MutexWait::Acquired);
    a.unlock();
  }
  // What a holder that died leaves: the lock is gone with its process, the mark is not.
  {
    // Opens the existing file without truncating and sets its first byte to 1, the mark a holder
    // leaves; no process holds the lock itself, so the next locker meets a dead holder.
    std::fstream file(tmp.file("locks") + "/reader3.lock", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    file.put('\1');
  }
  NamedMutex b("reader3");
  // b gets the mutex and hears it was abandoned; it holds it afterwards.
  EXPECT_EQ(b.lock(0), MutexWait::Abandoned);
  EXPECT_TRUE(b.held());
  NamedMutex c("reader3");
  EXPECT_EQ(c.lock(0), MutexWait::TimedOut) << "an abandoned mutex is held by whoever got it";
  b.unlock();
  // b's unlock cleared the mark, so c gets a plain Acquired.
  EXPECT_EQ(c.lock(0), MutexWait::Acquired) << "the unlock cleared the mark";
  c.unlock();
  // The abandonment is reported only once.
  EXPECT_EQ(b.lock(0), MutexWait::Acquired);
  b.unlock();
  setNamedMutexFolder(std::nullopt);
}

TEST(NamedMutex, PerThreadOwnershipLetsTheHoldingThreadInAgainAndKeepsOthersOut) {
  TempFolder tmp;
  setNamedMutexFolder(tmp.file("locks"));
  {
    // PerThread objects on one thread share the hold, so b can lock while a holds; outsider keeps
    // the default per-object ownership.
    NamedMutex a("reader5", MutexOwnership::PerThread);
    NamedMutex b("reader5", MutexOwnership::PerThread);
    NamedMutex outsider("reader5");  // per object: stands for another process
    ASSERT_TRUE(a.valid() && b.valid());
    ASSERT_EQ(a.lock(0), MutexWait::Acquired);
    EXPECT_EQ(b.lock(0), MutexWait::Acquired) << "the holding thread gets it again";
    MutexWait fromThread = MutexWait::Failed;
    // A PerThread object on another thread is kept out even with a wait.
    std::thread([&] {
      NamedMutex c("reader5", MutexOwnership::PerThread);
      fromThread = c.lock(20);
    }).join();
    EXPECT_EQ(fromThread, MutexWait::TimedOut);
    EXPECT_EQ(outsider.lock(0), MutexWait::TimedOut);
    a.unlock();
    // Unlocking an object that no longer holds does not release b's hold.
    a.unlock();  // not held any more: changes nothing
    EXPECT_EQ(outsider.lock(0), MutexWait::TimedOut) << "b still holds it";
    b.unlock();
    EXPECT_EQ(outsider.lock(0), MutexWait::Acquired);
    // Here outsider holds, and another thread's PerThread object times out with no wait.
    std::thread([&] {
      NamedMutex c("reader5", MutexOwnership::PerThread);
      fromThread = c.lock(0);
    }).join();
    EXPECT_EQ(fromThread, MutexWait::TimedOut);
    outsider.unlock();
  }
  setNamedMutexFolder(std::nullopt);
}

}  // namespace
}  // namespace ridgekit::platform
