// Test fixture with simulated readers: a bay of readers behind device nodes, a
// simulated clock, and the documents folders and lock folder in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/named_mutex.h"
#include "sim/sim_reader_bay.h"
#include "tests/support/temp_folder.h"

namespace ridgekit::testsupport {

class SimFixture : public ::testing::Test {
 protected:
  SimFixture() : scopedClock_(clock) {
    platform::setFolderOverride(platform::Folder::UserDocuments, folder.file("user"));
    platform::setFolderOverride(platform::Folder::CommonDocuments, folder.file("common"));
    platform::setNamedMutexFolder(folder.file("locks"));
  }
  ~SimFixture() override {
    bay.detachAll();
    platform::setFolderOverride(platform::Folder::UserDocuments, std::nullopt);
    platform::setFolderOverride(platform::Folder::CommonDocuments, std::nullopt);
    platform::setNamedMutexFolder(std::nullopt);
  }

  testsupport::TempFolder folder;
  platform::SimulatedClock clock{1000};
  sim::SimReaderBay bay;

 private:
  platform::ScopedTimeSource scopedClock_;
};

}  // namespace ridgekit::testsupport
