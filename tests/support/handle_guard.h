// Reader handles that are destroyed at the end of a test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ridgekit/reader.h"

namespace ridgekit::testsupport {

class Handles {
 public:
  ~Handles() {
    for (ReaderHandle* h : handles_) DestroyReaderHandle(h);
  }
  ReaderHandle* make(uint32_t tag = 0) {
    ReaderHandle* h = nullptr;
    EXPECT_EQ(CreateReaderHandle(tag, &h), 0);
    handles_.push_back(h);
    return h;
  }

 private:
  std::vector<ReaderHandle*> handles_;
};

}  // namespace ridgekit::testsupport
