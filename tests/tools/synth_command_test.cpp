// `ridgekit synth` run as a user runs it: files, manifest, errors, and a run
// that stops halfway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status stays -1 when the shell command itself fails, so that case cannot pass for any expected
// exit code.
struct CommandResult {
  int status = -1;
  std::string err;
};

// Runs the built tool through std::system, with a fresh folder per test.
class SynthCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the current test and removed first, so files from an earlier run
    // cannot satisfy a check.
    root_ = fs::path(RIDGEKIT_BINARY_DIR) / "test-output" /
            (std::string("synth-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }

  // Standard output is dropped, standard error goes to a file, and the tool's exit code is echoed
  // into status.txt.
  CommandResult run(const std::string& arguments) const {
    // The shell records the exit status in a file: no wait-status decoding needed.
    const fs::path errFile = root_ / "stderr.txt";
    const fs::path statusFile = root_ / "status.txt";
    const std::string command = std::string(RIDGEKIT_BINARY_DIR) + "/ridgekit synth " + arguments + " 2>" +
                                errFile.string() + " >/dev/null; echo $? >" + statusFile.string();
    CommandResult r;
    // The shell's own status is that of the final echo, so it is nonzero only when recording the
    // status failed. In that case status stays -1.
    if (std::system(command.c_str()) != 0) return r;
    r.status = std::stoi(read(statusFile));
    r.err = read(errFile);
    return r;
  }

  // Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A final newline does not add an empty last element.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path root_;
};

TEST_F(SynthCommandTest, WritesImagesTruthAndManifestTheSameForAnyThreadCount) {
  const fs::path one = root_ / "one";
  const fs::path two = root_ / "two";
  ASSERT_EQ(run("--count 2 --seed 9 --out " + one.string()).status, 0);
  // Same seed with --class both and two threads. The manifest and every image and truth file must
  // be byte-identical to the default single-thread run.
  ASSERT_EQ(run("--count 2 --seed 9 --class both --threads 2 --out " + two.string()).status, 0);
  const std::vector<std::string> manifest = lines(read(one / "manifest.csv"));
  ASSERT_EQ(manifest.size(), 3U);
  EXPECT_EQ(manifest[0], "file,label,material,seed,finger,truth,sensor,group");
  EXPECT_EQ(manifest[1].rfind("synth_000001.png,1,live,", 0), 0U) << manifest[1];
  EXPECT_EQ(manifest[2].rfind("synth_000002.png,0,glossy,", 0), 0U) << manifest[2];
  EXPECT_EQ(read(one / "manifest.csv"), read(two / "manifest.csv"));
  for (const char* name : {"synth_000001.png", "synth_000002.png", "synth_000002.txt"}) {
    const std::string a = read(one / name);
    ASSERT_GT(a.size(), 1000U) << name;
    EXPECT_EQ(a, read(two / name)) << name;
  }
  const std::string png = read(one / "synth_000001.png");
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Width 300 and height 400 in the header chunk.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x2c\0\0\x01\x90", 8));
  EXPECT_NE(read(one / "synth_000002.txt").find("label 0\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(one / "synth_000003.png"));
}

// Splits on every comma with no quoting. "a,,b" gives {"a", "", "b"} and an empty row gives one
// empty field.
std::vector<std::string> fields(const std::string& row) {
  std::vector<std::string> out(1);
  for (const char ch : row) {
    if (ch == ',') {
      out.emplace_back();
    } else {
      out.back() += ch;
    }
  }
  return out;
}

// Several impressions of each finger: FINGER_IMPRESSION names, one group per
// finger, the finger's seed, material and sensor as a lone impression of it
// would have; and a run without --impressions (or with 1) stays as it was.
TEST_F(SynthCommandTest, ImpressionsOfAFingerShareItsGroupAndTheDefaultStaysAsItWas) {
  const fs::path lone = root_ / "lone";
  const fs::path one = root_ / "one";
  const fs::path many = root_ / "many";
  // --impressions 1 must write exactly what a run without the option writes.
  ASSERT_EQ(run("--count 2 --seed 9 --sensor reader,optical-grey --out " + lone.string()).status, 0);
  ASSERT_EQ(run("--count 2 --seed 9 --sensor reader,optical-grey --impressions 1 --out " + one.string()).status, 0);
  ASSERT_EQ(
      run("--count 2 --seed 9 --sensor reader,optical-grey --impressions 3 --threads 2 --out " + many.string()).status,
      0);
  for (const char* name : {"manifest.csv", "synth_000001.png", "synth_000002.png", "synth_000002.txt"}) {
    EXPECT_EQ(read(lone / name), read(one / name)) << name;
  }
  const std::vector<std::string> loneRows = lines(read(lone / "manifest.csv"));
  const std::vector<std::string> rows = lines(read(many / "manifest.csv"));
  ASSERT_EQ(rows.size(), 7U);
  EXPECT_EQ(rows[0], "file,label,material,seed,finger,truth,sensor,group,impression");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> row = fields(rows[i]);
    // Rows 1 to 3 map to finger row 1, and rows 4 to 6 to finger row 2. For row 5 that is finger
    // 2, impression 2, stem "000002_2".
    const std::vector<std::string> fingerRow = fields(loneRows[(i - 1) / 3 + 1]);
    ASSERT_EQ(row.size(), 9U) << rows[i];
    // Prefixing "00000" makes six digits only for finger numbers below 10, which holds for the two
    // fingers here.
    const std::string stem = "00000" + std::to_string((i - 1) / 3 + 1) + "_" + std::to_string((i - 1) % 3 + 1);
    EXPECT_EQ(row[0], stem + ".png");
    EXPECT_EQ(row[5], stem + ".txt");
    EXPECT_EQ(row[8], std::to_string((i - 1) % 3 + 1));
    // Label, material, seed, finger, sensor and group must match the finger's row from the lone
    // run.
    for (const std::size_t column : {1U, 2U, 3U, 4U, 6U, 7U}) EXPECT_EQ(row[column], fingerRow[column]) << rows[i];
    EXPECT_EQ(row[7], row[4]);  // the group is the finger
    EXPECT_TRUE(fs::exists(many / (stem + ".png"))) << stem;
    EXPECT_NE(read(many / (stem + ".txt")).find("\nimpression " + row[8] + "\n"), std::string::npos) << stem;
  }
  // Rows 1 and 4 belong to different fingers, so their groups must differ.
  EXPECT_NE(fields(rows[1])[7], fields(rows[4])[7]);
  EXPECT_NE(read(many / "000001_1.png"), read(many / "000001_2.png"));
  EXPECT_FALSE(fs::exists(many / "synth_000001.png"));
}

TEST_F(SynthCommandTest, BadInputFailsWithOneClearLine) {
  const std::string out = " --out " + (root_ / "out").string();
  const fs::path file = root_ / "plain-file";
  std::ofstream(file) << "x";
  struct Case {
    std::string arguments;
    std::string message;
  };
  // 50000 fingers with 3 impressions each makes 150000 images, over the 100000 limit, even though
  // each value alone is in range.
  const Case cases[] = {
      {"--count 0" + out, "--count takes a whole number from 1 to 100000, not '0'"},
      {"--count -5" + out, "not '-5'"},
      {"--count 100001" + out, "not '100001'"},
      {"--count many" + out, "not 'many'"},
      {"--count 2 --out " + file.string(), "cannot use output folder"},
      {"--count 2 --out " + (file / "below").string(), "cannot use output folder"},
      {"--count 2 --colour red" + out, "unknown option --colour"},
      {"--count 2 --class plastic" + out, "--class takes live, artificial or both, not 'plastic'"},
      {"--count 2 --threads 0" + out, "--threads takes a whole number from 1 to 64"},
      {"--count 2 --impressions 0" + out, "--impressions takes a whole number from 1 to 100"},
      {"--count 50000 --impressions 3" + out, "--count 50000 with --impressions 3 makes more than 100000 images"},
      {"--count 2", "--out is required"},
      {out, "--count is required"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << " gave: " << r.err;
    EXPECT_EQ(lines(r.err).size(), 1U) << r.err;
  }
  // No refused case may write any image into the output folder.
  EXPECT_FALSE(fs::exists(root_ / "out" / "synth_000001.png"));
}

TEST_F(SynthCommandTest, RunThatFailsHalfwayListsExactlyTheImagesWritten) {
  const fs::path out = root_ / "out";
  // A folder where the second image should go makes its write fail.
  fs::create_directories(out / "synth_000002.png" / "occupied");
  const CommandResult r = run("--count 3 --class artificial --out " + out.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("synth_000002.png"), std::string::npos) << r.err;
  EXPECT_EQ(lines(r.err).size(), 1U) << r.err;
  const std::vector<std::string> manifest = lines(read(out / "manifest.csv"));
  ASSERT_EQ(manifest.size(), 2U);
  // With --class artificial the first image is glossy, matching the earlier default run's second
  // row.
  EXPECT_EQ(manifest[1].rfind("synth_000001.png,0,glossy,", 0), 0U);
  EXPECT_TRUE(fs::exists(out / "synth_000001.png"));
  EXPECT_TRUE(fs::exists(out / "synth_000001.txt"));
  EXPECT_FALSE(fs::exists(out / "synth_000002.txt"));
  EXPECT_FALSE(fs::exists(out / "synth_000003.png"));
  // Nothing but the listed files and the folder in the way.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++entries;
  // Four entries: manifest.csv, the first image and its truth file, and the blocking folder.
  EXPECT_EQ(entries, 4);
}

// Two runs into one folder at once: the manifest left is one run's, whole,
// never rows of both interleaved.
TEST_F(SynthCommandTest, ConcurrentRunsLeaveOneRunsManifestWhole) {
  // Separate runs with seeds 1 and 2 give the two reference manifests the shared run must equal.
  ASSERT_EQ(run("--count 5 --seed 1 --out " + (root_ / "one").string()).status, 0);
  ASSERT_EQ(run("--count 5 --seed 2 --out " + (root_ / "two").string()).status, 0);
  const std::string one = read(root_ / "one" / "manifest.csv");
  const std::string two = read(root_ / "two" / "manifest.csv");
  ASSERT_NE(one, two);
  const std::string tool = std::string(RIDGEKIT_BINARY_DIR) + "/ridgekit synth --count 5 --out " +
                           (root_ / "both").string() + " 2>/dev/null >/dev/null";
  for (int round = 0; round < 2; ++round) {
    fs::remove_all(root_ / "both");
    // Both runs start in the background in one subshell, and `wait` without arguments returns 0
    // whatever the tools exit with. Two rounds try more than one interleaving.
    ASSERT_EQ(std::system(("(" + tool + " --seed 1 & " + tool + " --seed 2 & wait)").c_str()), 0);
    const std::string both = read(root_ / "both" / "manifest.csv");
    EXPECT_TRUE(both == one || both == two) << both;
  }
}

}  // namespace
