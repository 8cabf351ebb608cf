// Directories, FIFOs and other files that are not regular files, given where
// a file is read (an image, a model file, its key file, the reader's cache
// and settings files): each is refused at once by what it is, and a FIFO
// nobody writes to never blocks the reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "base/error_registry.h"
#include "base/file_kind.h"
#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "model/model_file.h"
#include "model/model_key.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace ridgekit {
namespace {

struct Outcome {
  int32_t code = 0;     // the pending code (the cache reader: 7 when it read nothing)
  std::string message;  // the pending message ("" for the cache reader)
};

Outcome takeOutcome() {
  Outcome o;
  o.code = base::currentError();
  o.message = base::takeErrorMessage();
  return o;
}

struct Reader {
  const char* what;
  const char* suffix;  // the name's ending (image readers choose by it)
  std::function<Outcome(const std::string&)> read;
};

const Reader kReaders[] = {
    {"BMP image", ".bmp",
     [](const std::string& p) {
       imagefile::GreyImage image;
       imagefile::loadGreyImage(p, image);
       return takeOutcome();
     }},
    {"PNG image", ".png",
     [](const std::string& p) {
       imagefile::GreyImage image;
       imagefile::loadGreyImage(p, image);
       return takeOutcome();
     }},
    {"PNG header", ".png",
     [](const std::string& p) {
       int32_t rows = 0, cols = 0;
       imagefile::readImageSize(p, rows, cols);
       return takeOutcome();
     }},
    {"model file", ".rkm",
     [](const std::string& p) {
       model::ModelFileContents out;
       model::loadModelFileContents(p, model::ModelSections(), out);
       return takeOutcome();
     }},
    {"model key file", ".key",
     [](const std::string& p) {
       model::ModelKey key;
       model::readModelKeyFile(p, key);
       return takeOutcome();
     }},
    {"cache or settings file", ".ini",
     [](const std::string& p) {
       return platform::readWholeFile(p) ? Outcome{} : Outcome{base::kOpenFile, ""};
     }},
};

// Runs the read on a thread of its own and gives up waiting after a few
// seconds, so a reader that blocks fails the test instead of hanging it.
Outcome readWithin(const Reader& reader, const std::string& path, bool& finished) {
  std::packaged_task<Outcome()> task([&] { return reader.read(path); });
  std::future<Outcome> result = task.get_future();
  std::thread worker(std::move(task));
  finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    // Let the blocked open through: a writer opening the FIFO releases it.
    std::FILE* writer = std::fopen(path.c_str(), "wb");
    if (writer != nullptr) std::fclose(writer);
  }
  worker.join();
  return result.get();
}

// Makes the special file at `path`; false when this system cannot.
using Maker = bool (*)(const std::string& path);

bool makeDirectory(const std::string& path) { return std::filesystem::create_directory(path); }
#if !defined(_WIN32)
bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
#endif

TEST(SpecialFiles, AreRefusedByWhatTheyAreWithoutBlocking) {
  struct Kind {
    const char* name;
    Maker make;
    const char* said;  // what the message calls it
  };
  const Kind kinds[] = {
    {"directory", makeDirectory, "a directory"},
#if !defined(_WIN32)
    {"FIFO", makeFifo, "not a regular file"},
#endif
  };
  testsupport::TempFolder folder;
  base::clearError();
  for (const Kind& kind : kinds) {
    for (const Reader& r : kReaders) {
      SCOPED_TRACE(std::string(kind.name) + " as " + r.what);
      const std::string path = folder.file(std::string(kind.name) + "-" + r.what + r.suffix);
      ASSERT_TRUE(kind.make(path));
      bool finished = false;
      const Outcome o = readWithin(r, path, finished);
      EXPECT_TRUE(finished) << "the reader blocked";
      EXPECT_EQ(o.code, base::kOpenFile) << o.message;
      if (!o.message.empty()) {
        EXPECT_NE(o.message.find(kind.said), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(path), std::string::npos) << o.message;
      }
    }
  }
}

TEST(SpecialFiles, RegularAndMissingFilesPassTheCheck) {
  testsupport::TempFolder folder;
  testsupport::writeBytes(folder.file("plain"), {1, 2, 3});
  EXPECT_EQ(base::fileKindOf(folder.file("plain")), base::FileKind::kRegular);
  EXPECT_EQ(base::fileKindOf(folder.file("absent")), base::FileKind::kMissing);
  EXPECT_EQ(base::fileKindOf(folder.path().string()), base::FileKind::kDirectory);
  EXPECT_TRUE(base::refuseNonRegularFile(folder.file("plain")));
  EXPECT_TRUE(base::refuseNonRegularFile(folder.file("absent")));  // its open fails as usual
  EXPECT_EQ(base::currentError(), 0);
  EXPECT_EQ(platform::readWholeFile(folder.file("plain")), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace ridgekit
