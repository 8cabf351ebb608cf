// The operating system's half of the version query of platform/os_version.h: where
// its entry point lives and how a call to it fills the record. One implementation
// per platform.
#pragma once

#include "platform/os_version.h"

namespace ridgekit::platform {

// The library that exports the system's version query ("" is the program itself)
// and the entry point's name in it.
const char* systemOsVersionLibrary();
const char* systemOsVersionQueryName();

// Calls the entry point bound by that name and fills every field of the record but
// its size. False when the call fails.
bool callSystemOsVersionQuery(void* entry, OsVersionRecord* record);

}  // namespace ridgekit::platform
