/*
 * Tests the pending-error record. raiseError stores a code with its arguments only while no error
 * is pending. The take and print calls then format the error from a per-code template, hand it out
 * and clear it. The full text is "ERR: ", the filled template and a newline. The message forms
 * drop the prefix and newline, while printErrorBody writes "ridgekit: " in place of "ERR: ". A
 * ThreadErrorScope gives a thread or a nested block its own record, leaving the outer pending
 * error as it was.
 */
#include "base/error_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ridgekit/errors.h"

namespace ridgekit::base {
namespace {

class ErrorRegistryTest : public ::testing::Test {
 protected:
  // The record outlives each test, so it is cleared on both sides to keep one test's pending error
  // out of the next.
  void SetUp() override { clearError(); }
  void TearDown() override { clearError(); }
  // takeErrorText fills a kErrorTextSize buffer with the terminated full text and clears the
  // pending error.
  static std::string take() {
    char buf[kErrorTextSize];
    takeErrorText(buf);
    return buf;
  }
};

TEST_F(ErrorRegistryTest, PrintWithNothingPendingReturnsZeroAndWritesNothing) {
  testing::internal::CaptureStderr();
  // Each print call returns the code it reported, which is 0 here because nothing is pending.
  EXPECT_EQ(printError(), 0);
  EXPECT_EQ(printErrorBody(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ErrorRegistryTest, TakeFormatsPrefixTemplateArgumentAndSuffixThenClears) {
  EXPECT_EQ(raiseError(kOpenFile, "models/a.mdl"), kOpenFile);
  EXPECT_EQ(lastErrorCode(), kOpenFile);
  // Asking twice shows that lastErrorCode is only a query; it is the take that clears.
  EXPECT_EQ(lastErrorCode(), kOpenFile) << "lastErrorCode must not clear";
  EXPECT_EQ(take(), "ERR: cannot open file models/a.mdl\n");
  EXPECT_EQ(lastErrorCode(), 0);
}

TEST_F(ErrorRegistryTest, TakeWithNothingPendingLeavesBufferUntouched) {
  char buf[kErrorTextSize];
  std::memset(buf, 0x5A, sizeof buf);
  // With nothing pending, takeErrorText writes nothing at all, not even a terminator, so every
  // byte keeps 0x5A.
  takeErrorText(buf);
  for (char c : buf) ASSERT_EQ(c, 0x5A);
}

TEST_F(ErrorRegistryTest, PrintWritesWholeTextAndBodyLeavesPrefixOut) {
  raiseError(kBitDepth, 16);
  testing::internal::CaptureStderr();
  EXPECT_EQ(printError(), kBitDepth);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERR: unsupported bit depth 16 (only 8-bit images are supported)\n");
  raiseError(kWriteFile, "x.png");
  testing::internal::CaptureStderr();
  // printErrorBody swaps "ERR: " for "ridgekit: " and, like printError, clears the pending error.
  EXPECT_EQ(printErrorBody(), kWriteFile);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ridgekit: cannot write file x.png\n");
  EXPECT_EQ(currentError(), 0);
}

TEST_F(ErrorRegistryTest, TemplatesLookupAndMissingCodes) {
  struct Case {
    int32_t code;
    bool present;
  };
  // Codes 2, 3, 7 and 25 have templates; the gaps between them, 999, negative codes and 0 give
  // null.
  const Case cases[] = {{2, true},  {3, true},   {7, true},    {25, true},  {1, false}, {4, false},
                        {8, false}, {13, false}, {999, false}, {-1, false}, {0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(errorTemplate(c.code) != nullptr, c.present) << "code " << c.code;
  }
}

TEST_F(ErrorRegistryTest, CodeWithoutTemplateFormatsAsPrefixAndSuffix) {
  // A code without a template is still raised, but its arguments are dropped and only the prefix
  // and newline remain.
  raiseError(42, "ignored");
  EXPECT_EQ(take(), "ERR: \n");
}

TEST_F(ErrorRegistryTest, OutOfMemoryHasNoArguments) {
  raiseError(kOutOfMemory);
  EXPECT_EQ(take(), "ERR: out of memory\n");
}

TEST_F(ErrorRegistryTest, NumberAndTextArgumentsKeepTemplateOrder) {
  // Both text arguments fill the template's two slots in the order they are given.
  raiseError(kSizeLimit, "rows", "maximum");
  EXPECT_EQ(take(), "ERR: image rows is outside the model's size limits (maximum)\n");
}

TEST_F(ErrorRegistryTest, LongFileNameIsCutToFitAndTerminated) {
  const std::string name(5000, 'n');
  raiseError(kOpenFile, name);
  // The buffer is 16 bytes longer than allowed and prefilled with 0x7E, so any write past
  // kErrorTextSize shows up.
  char buf[kErrorTextSize + 16];
  std::memset(buf, 0x7E, sizeof buf);
  takeErrorText(buf);
  const std::size_t len = std::strlen(buf);
  // The cut text fills the whole size less the terminator and still ends in "...\n", so the
  // newline survives the cut.
  EXPECT_EQ(len, kErrorTextSize - 1);
  EXPECT_EQ(std::string(buf, 25), "ERR: cannot open file nnn");
  EXPECT_EQ(std::string(buf + len - 4), "...\n");
  for (std::size_t i = kErrorTextSize; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0x7E) << "overrun at " << i;
}

TEST_F(ErrorRegistryTest, ARaiseWhileOneIsPendingKeepsTheFirstWhole) {
  struct Case {
    const char* what;
    std::function<void()> first;
    std::function<void()> second;
    int32_t code;
    const char* text;
  };
  // The pairs mix argument kinds (text, numbers, none, a code without a template) to show that the
  // refused second raise overwrites no part of the first, whatever its shape.
  const Case cases[] = {
      {"text after text", [] { raiseError(kOpenFile, "first.rkm"); }, [] { raiseError(kReadFile, "second.rkm"); },
       kOpenFile, "ERR: cannot open file first.rkm\n"},
      {"numbers after a number", [] { raiseError(kBitDepth, 16); }, [] { raiseError(kImageTooLarge, 20000, 3); },
       kBitDepth, "ERR: unsupported bit depth 16 (only 8-bit images are supported)\n"},
      {"texts after none", [] { raiseError(kOutOfMemory); }, [] { raiseError(kSizeLimit, "rows", "maximum"); },
       kOutOfMemory, "ERR: out of memory\n"},
      {"none after texts", [] { raiseError(kSizeLimit, "rows", "maximum"); }, [] { raiseError(kNoScoringContext); },
       kSizeLimit, "ERR: image rows is outside the model's size limits (maximum)\n"},
      {"a code with a template after one without", [] { raiseError(42); }, [] { raiseError(kWriteFile, "x.png"); }, 42,
       "ERR: \n"},
      {"the same code again", [] { raiseError(kReadFile, "a.bmp"); }, [] { raiseError(kReadFile, "b.bmp"); }, kReadFile,
       "ERR: cannot read file a.bmp\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.first();
    c.second();
    EXPECT_EQ(lastErrorCode(), c.code);
    EXPECT_EQ(take(), c.text);
    // Once the take has cleared the record, a new raise succeeds, so the refused raise left
    // nothing behind.
    EXPECT_EQ(raiseError(kWriteFile, "next.png"), kWriteFile) << "once reported, the next error is raised";
    EXPECT_EQ(take(), "ERR: cannot write file next.png\n");
  }
}

TEST_F(ErrorRegistryTest, RaiseReturnsThePendingCodeAndZeroRaisesNothing) {
  EXPECT_EQ(raiseError(0), 0);
  EXPECT_EQ(currentError(), 0);
  EXPECT_EQ(raiseError(kOpenFile, "a"), kOpenFile);
  // A refused raise returns the code that is already pending, so the caller still learns which
  // error is in force.
  EXPECT_EQ(raiseError(kBadArgument, "b"), kOpenFile) << "the pending code, not the refused one";
  // Code 0 neither raises nor clears.
  EXPECT_EQ(raiseError(0), kOpenFile) << "code 0 does not clear";
  EXPECT_EQ(takeErrorMessage(), "cannot open file a");
}

TEST_F(ErrorRegistryTest, TakeErrorMessageGivesBodyWithoutPrefixOrNewline) {
  raiseError(kReadFile, "a.bmp");
  EXPECT_EQ(takeErrorMessage(), "cannot read file a.bmp");
  EXPECT_EQ(currentError(), 0);
  // With nothing pending, takeErrorMessage gives an empty string.
  EXPECT_EQ(takeErrorMessage(), "");
}

TEST_F(ErrorRegistryTest, TakeWithShapingShapesEachTextArgumentWhole) {
  const std::string name = "/images/" + std::string(3000, 'x') + "\nforged.png";
  raiseError(kOpenFile, name);
  // The shaper receives each text argument whole, before any cut: the name is 8 + 3000 + 11 = 3019
  // characters, newline included.
  const std::string shaped =
      takeErrorMessage([](const std::string& t) { return "<" + std::to_string(t.size()) + ">"; });
  EXPECT_EQ(shaped, "cannot open file <" + std::to_string(name.size()) + ">");
  EXPECT_EQ(currentError(), 0);
  raiseError(kBitDepth, 16);
  // A null shaper leaves the arguments as they are.
  EXPECT_EQ(takeErrorMessage(nullptr), "unsupported bit depth 16 (only 8-bit images are supported)");
}

// A batch's worker threads fail on their own records: neither the host's
// pending error nor another worker's is touched, and scopes nest.
TEST_F(ErrorRegistryTest, ThreadScopesKeepErrorsApart) {
  raiseError(kOpenFile, "host.png");
  std::vector<std::string> seen(4);
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([t, &seen] {
        // Each worker opens its own scope before raising, so it starts with nothing pending and
        // never sees the host's kOpenFile.
        const ThreadErrorScope scope;
        for (int round = 0; round < 200; ++round) {
          EXPECT_EQ(currentError(), 0);
          raiseError(kReadFile, "worker" + std::to_string(t));
          // seen is sized before the threads start, and each thread writes only its own slot.
          seen[static_cast<std::size_t>(t)] = takeErrorMessage();
        }
      });
    }
    for (std::thread& w : workers) w.join();
  }
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(seen[static_cast<std::size_t>(t)], "cannot read file worker" + std::to_string(t));
  {
    const ThreadErrorScope outer;
    EXPECT_EQ(currentError(), 0);
    raiseError(kWriteFile, "outer");
    {
      const ThreadErrorScope inner;
      EXPECT_EQ(currentError(), 0);
      raiseError(kReadFile, "inner");
    }
    // The inner scope's unreported kReadFile goes away when that scope closes, and the outer
    // kWriteFile is the one pending again.
    EXPECT_EQ(takeErrorMessage(), "cannot write file outer");
  }
  // With every scope closed, the host's first error is still pending, untouched by the workers.
  EXPECT_EQ(takeErrorMessage(), "cannot open file host.png");
}

}  // namespace
}  // namespace ridgekit::base
