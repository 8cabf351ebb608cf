// Test fixture with the simulated biometric framework: the library is pointed at
// the simulated module (through the host setting), the system reports version
// 6.1, and simulated readers are attached as framework units.
#pragma once

#include <gtest/gtest.h>

#include "platform/biometric_framework.h"
#include "ridgekit/reader.h"
#include "sim/sim_framework.h"
#include "sim/sim_os_version.h"
#include "tests/support/sim_fixture.h"

namespace ridgekit::testsupport {

class FrameworkFixture : public SimFixture {
 protected:
  FrameworkFixture() { SetFrameworkLibraryPath(framework.path().c_str()); }
  ~FrameworkFixture() override {
    platform::unbindFramework();
    SetFrameworkLibraryPath(nullptr);
  }
  void SetUp() override { ASSERT_TRUE(framework.loaded()) << framework.path(); }

  sim::SimFramework framework;
  sim::ScopedSimulatedOsVersion systemVersion{6, 1};
};

}  // namespace ridgekit::testsupport
