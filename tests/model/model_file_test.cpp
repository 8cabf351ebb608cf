/*
 * Checks that the model file format round-trips limits, an MLP, an SVM scorer and a sample table,
 * and that it refuses damaged input with specific error codes. Most tests save a good file through
 * the fixture and read its bytes. They then overwrite chosen 32-bit little-endian fields with
 * putInt, or cut or flip bytes, and write the result back. Each such test expects one code from
 * the error registry and a ModelFileContents with every member empty. The fixture clears the error
 * state and the model key before and after each test, and gives each test its own temporary
 * directory.
 */
#include "model/model_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "base/error_registry.h"
#include "model/model_key.h"
#include "scoring/mlp_scorer.h"
#include "scoring/svm_scorer.h"
#include "support/synthetic_tables.h"

namespace ridgekit::model {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; if the file cannot be opened the stream fails and the result
// is empty.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates the file and writes only the first `length` bytes, which is how the tests make
// cut-short files.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::size_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
}

// Stores v little-endian, byte i taking bits 8i to 8i+7; for example 1250 (0x4E2) becomes E2 04 00
// 00, and -1 becomes FF FF FF FF through the unsigned cast.
void putInt(std::vector<uint8_t>& bytes, std::size_t at, int32_t v) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Inverse of putInt: E2 04 00 00 reads back as 1250, and FF FF FF FF as -1.
int32_t getInt(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// An MLP with made-up weights for a table of `features` features.
std::unique_ptr<MlpModel> makeMlp(const FeatureTable& t, int32_t hidden, uint64_t seed) {
  auto m = newMlpModel(t.features, hidden, 1);
  uint64_t state = seed;
  // pick maps the random value to 0..2*span with the modulus, then subtracts span, so span 3000
  // gives weights from -3000 to 3000 inclusive.
  auto pick = [&](int32_t span) {
    return static_cast<int32_t>(testsupport::nextTestRandom(state) % static_cast<uint64_t>(2 * span + 1)) - span;
  };
  for (int32_t& w : m->weights1) w = pick(3000);
  for (int32_t& w : m->weights2) w = pick(1500);
  // Each feature's range starts from row 0 (t.values[j]) and widens over the remaining rows, so
  // inputMin never exceeds inputMax.
  for (std::size_t j = 0; j < static_cast<std::size_t>(t.features); ++j) {
    m->inputMin[j] = t.values[j];
    m->inputMax[j] = t.values[j];
    for (int32_t i = 1; i < t.samples; ++i) {
      m->inputMin[j] = std::min(m->inputMin[j], t.row(i)[j]);
      m->inputMax[j] = std::max(m->inputMax[j], t.row(i)[j]);
    }
  }
  return m;
}

class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::clearError();
    resetModelKey();
    // Naming the directory after the test keeps tests apart, and remove_all clears anything left
    // from an earlier run before it is recreated.
    dir = fs::path(::testing::TempDir()) /
          ("ridgekit_model_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The fields are min rows, max rows, min columns, max columns and the lock flag, as the round
    // trip and the size limits tests read them back.
    limits = SizeLimits{300, 480, 256, 400, false};
  }
  void TearDown() override {
    base::clearError();
    resetModelKey();
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  // A file with every section, for tests that damage it.
  std::string writeFull(const char* name, FeatureTable& table) {
    // The models are kept in the fixture so tests can compare the loaded copies with the saved
    // ones; EXPECT is used because ASSERT cannot return from a function that returns a value.
    mlp = makeMlp(table, 5, 11);
    svm = scoring::trainSvmScorer(table, scoring::defaultSvmParameters());
    EXPECT_TRUE(svm);
    std::string p = path(name);
    EXPECT_TRUE(saveModelFile(p, &limits, mlp.get(), svm.get(), &table)) << base::takeErrorMessage();
    return p;
  }

  // Parses `bytes` expecting failure; returns the code and checks nothing is left behind.
  static int32_t parseFails(const std::vector<uint8_t>& bytes, std::size_t length, std::string* message = nullptr) {
    ModelFileContents out;
    ModelSections all;
    all.samples = true;
    // Copying only the first `length` bytes makes the parser see a buffer that ends exactly at the
    // cut.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    parseModelFile(cut, "cut.mdl", all, out);
    // A failed parse must leave no partly filled section behind.
    EXPECT_FALSE(out.header || out.limits || out.mlp || out.svm || out.samples) << "a failed load leaves nothing";
    const int32_t code = base::currentError();
    const std::string text = base::takeErrorMessage();
    if (message != nullptr) *message = text;
    return code;
  }

  // Loads `p` expecting failure; returns the code and checks nothing is left behind.
  int32_t loadFails(const std::string& p, std::string* message = nullptr) {
    ModelFileContents out;
    ModelSections all;
    all.samples = true;
    EXPECT_FALSE(loadModelFileContents(p, all, out));
    EXPECT_FALSE(out.header || out.limits || out.mlp || out.svm || out.samples) << "a failed load leaves nothing";
    const int32_t code = base::currentError();
    const std::string text = base::takeErrorMessage();
    if (message != nullptr) *message = text;
    return code;
  }

  fs::path dir;
  SizeLimits limits;
  std::unique_ptr<MlpModel> mlp;
  std::unique_ptr<SvmScorer> svm;
};

// One score per row of t, written by the scorer into the vector.
std::vector<int32_t> mlpScores(const FeatureTable& t, const MlpModel& m) {
  std::vector<int32_t> s(static_cast<std::size_t>(t.samples));
  scoring::mlpScore(t, m, s.data());
  return s;
}

std::vector<int32_t> svmScores(FeatureTable t, const SvmScorer& m) {
  std::vector<int32_t> s(static_cast<std::size_t>(t.samples));
  scoring::svmScore(t, m, s.data());
  return s;
}

TEST_F(ModelFileTest, RoundTripGivesIdenticalScoresForBothModels) {
  // 12 features is a small case and 254 a wide one; SCOPED_TRACE labels any failure with the
  // feature count.
  for (int32_t features : {12, 254}) {
    SCOPED_TRACE(features);
    FeatureTable table = testsupport::makeTable(features, 60, 21);
    const std::string p = writeFull("full.mdl", table);
    ModelFileContents back;
    ModelSections all;
    all.samples = true;
    ASSERT_TRUE(loadModelFileContents(p, all, back)) << base::takeErrorMessage();
    ASSERT_TRUE(back.header && back.limits && back.mlp && back.svm && back.samples);
    EXPECT_EQ(back.header->format, 1);
    EXPECT_EQ(back.header->build, 1250);
    EXPECT_EQ(back.header->tag, 'r');
    // The limits section starts at byte 52, right after the header and its 16-byte check block.
    EXPECT_EQ(back.header->limitsOffset, 52);
    EXPECT_EQ(back.limits->maxRows, 480u);
    EXPECT_EQ(back.limits->minCols, 256u);
    EXPECT_EQ(back.mlp->weights1, mlp->weights1);
    EXPECT_EQ(back.mlp->inputMax, mlp->inputMax);
    EXPECT_EQ(back.samples->values, table.values);
    EXPECT_EQ(back.samples->labels, table.labels);
    // A second table with another seed checks that the loaded models score unseen rows exactly as
    // the saved ones do.
    FeatureTable other = testsupport::makeTable(features, 40, 77, 200);
    EXPECT_EQ(mlpScores(other, *back.mlp), mlpScores(other, *mlp));
    EXPECT_EQ(svmScores(other, *back.svm), svmScores(other, *svm));
    EXPECT_EQ(back.svm->model->l, svm->model->l);
    EXPECT_EQ(base::currentError(), 0);
    // The stored bytes of the values are not the plain values.
    const std::vector<uint8_t> bytes = readBytes(p);
    // The sample section begins with its feature count and sample count, so +8 is the first stored
    // value; it differing from the plain value shows the section is enciphered.
    const std::size_t samplesAt = static_cast<std::size_t>(back.header->sampleOffset) + 8;
    EXPECT_NE(getInt(bytes, samplesAt), table.values[0]);
  }
}

TEST_F(ModelFileTest, SupportVectorsOf254FeaturesTake3048EncipheredBytes) {
  FeatureTable table = testsupport::makeTable(254, 30, 4);
  svm = scoring::trainSvmScorer(table, scoring::defaultSvmParameters());
  ASSERT_TRUE(svm);
  const std::string onlyLimits = path("limits.mdl");
  const std::string withSvm = path("svm.mdl");
  ASSERT_TRUE(saveModelFile(onlyLimits, &limits, nullptr, nullptr, nullptr));
  ASSERT_TRUE(saveModelFile(withSvm, &limits, nullptr, svm.get(), nullptr));
  // header+check 52, limits 16, SVM fixed part, then l records of 8 + 3048 bytes.
  const std::size_t fixed = 4 + 254 * 8 + 4 * 8 + 4 + 4 + 8 + 4 + 4 + 8 + 2 * 4 + 2 * 4;
  const auto l = static_cast<std::size_t>(svm->model->l);
  EXPECT_EQ(fs::file_size(withSvm), fs::file_size(onlyLimits) + fixed + l * (8 + 3048));
}

TEST_F(ModelFileTest, LimitsOnlyFileReadsBackWithOtherSectionsAbsent) {
  const std::string p = path("limits.mdl");
  ASSERT_TRUE(saveModelFile(p, &limits, nullptr, nullptr, nullptr));
  ModelFileContents back;
  ModelSections all;
  all.samples = true;
  ASSERT_TRUE(loadModelFileContents(p, all, back));
  EXPECT_TRUE(back.limits);
  EXPECT_FALSE(back.mlp || back.svm || back.samples);
  // A limits-only file is just the 52-byte header block plus the 16-byte limits section, with
  // nothing after it.
  EXPECT_EQ(fs::file_size(p), 52u + 16u);
}

TEST_F(ModelFileTest, EveryFlippedCheckBlockByteIsRefusedWithCode5) {
  const std::string p = path("limits.mdl");
  ASSERT_TRUE(saveModelFile(p, &limits, nullptr, nullptr, nullptr));
  const std::vector<uint8_t> good = readBytes(p);
  // Bytes 36 to 51 are the check block; each is flipped in turn, and getting kModelContent rather
  // than kModelFormat proves the check block is tested before the format word.
  for (std::size_t at = 36; at < 52; ++at) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;
    bad[0] = 9;  // also a wrong format word: the check block must be looked at first
    writeBytes(p, bad, bad.size());
    std::string message;
    EXPECT_EQ(loadFails(p, &message), base::kModelContent) << "byte " << at;
    EXPECT_NE(message.find("limits.mdl"), std::string::npos) << message;
    EXPECT_NE(message.find("check block"), std::string::npos) << message;
  }
}

TEST_F(ModelFileTest, WrongFormatOrVersionIsRefusedWithCode2) {
  struct Case {
    std::size_t at;
    int32_t value;
    const char* text;
  };
  // The header words used here are the format word at 0, major version at 4, minor version at 8,
  // tag at 12 and build at 16, as the expected messages show.
  const Case cases[] = {
      {0, 0, "format word is not 1"},       {16, 1251, "version 2.0 build 1251; expected 2.0 build 1250"},
      {4, 3, "version 3.0 build 1250"},     {8, 1, "version 2.1 build 1250"},
      {12, 'R', "expected 2.0 build 1250"},
  };
  const std::string p = path("v.mdl");
  ASSERT_TRUE(saveModelFile(p, &limits, nullptr, nullptr, nullptr));
  const std::vector<uint8_t> good = readBytes(p);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    putInt(bad, c.at, c.value);
    writeBytes(p, bad, bad.size());
    std::string message;
    EXPECT_EQ(loadFails(p, &message), base::kModelFormat);
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
  }
  // Only the tag's low byte counts.
  std::vector<uint8_t> tagged = good;
  putInt(tagged, 12, 0x7100 | 'r');
  writeBytes(p, tagged, tagged.size());
  ModelFileContents back;
  // Default ModelSections leave samples out, so this load only needs the header and default
  // sections to parse.
  EXPECT_TRUE(loadModelFileContents(p, ModelSections(), back));
}

TEST_F(ModelFileTest, AReadThatFailsAfterAFailedOpenReportsTheOpen) {
  // Opening first.rkm fails; a caller that goes on without testing then reads
  // second.rkm, which fails too. The report is the first failure, whole.
  const std::string first = path("first.rkm");  // never written
  const std::string second = path("second.rkm");
  writeBytes(second, std::vector<uint8_t>(10, 0), 10);  // too short for a header
  // This failed open records kOpenFile; the later successful open and failed read do not replace
  // that record.
  EXPECT_FALSE(openModelFile(first, ModelFileMode::kRead));
  ASSERT_TRUE(openModelFile(second, ModelFileMode::kRead));
  ModelFileContents out;
  readModelFile(out, ModelSections{});
  EXPECT_FALSE(out.header);
  EXPECT_EQ(base::currentError(), base::kOpenFile);
  EXPECT_EQ(base::takeErrorMessage(), "cannot open file " + first);
}

TEST_F(ModelFileTest, TruncationAtEveryLengthIsRefusedCleanly) {
  FeatureTable table = testsupport::makeTable(4, 12, 31);
  const std::string full = writeFull("full.mdl", table);
  const std::vector<uint8_t> bytes = readBytes(full);
  // Through the file for a few lengths, in memory for every length.
  const std::string cut = path("cut.mdl");
  // 0 bytes, 51 bytes (one short of the header block) and one byte short of the whole file all
  // give kReadFile when loaded from disk.
  for (std::size_t length : {std::size_t{0}, std::size_t{51}, bytes.size() - 1}) {
    writeBytes(cut, bytes, length);
    EXPECT_EQ(loadFails(cut), base::kReadFile) << length;
  }
  // In memory every cut length must fail, with either a short read or an offset pointing past the
  // end of the buffer.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::string why;
    const int32_t code = parseFails(bytes, length, &why);
    EXPECT_TRUE(code == base::kReadFile || code == base::kFilePosition)
        << "length " << length << " code " << code << " " << why;
  }
}

TEST_F(ModelFileTest, HostileCountsAreRefusedBeforeAllocating) {
  FeatureTable table = testsupport::makeTable(8, 24, 41);
  const std::string p = writeFull("full.mdl", table);
  const std::vector<uint8_t> good = readBytes(p);
  ModelFileContents header;
  ASSERT_TRUE(loadModelFileContents(p, ModelSections(), header));
  const auto mlpAt = static_cast<std::size_t>(header.header->mlpOffset);
  const auto svmAt = static_cast<std::size_t>(header.header->svmOffset);
  const auto samplesAt = static_cast<std::size_t>(header.header->sampleOffset);
  // Offset of k (then l) in the SVM section: n, 2n ranges, 4 doubles, type,
  // kernel, gamma (RBF).
  const std::size_t kAt = svmAt + 4 + 2 * 8 * 4 + 32 + 4 + 4 + 8;
  struct Case {
    const char* what;
    std::size_t at;
    int32_t value;
    int32_t code;
  };
  // kReadFile cases ask for more data than the file holds, which the reader sees before allocating
  // anything; kModelContent cases break a bound or a structural rule. For the hidden count, 65536
  // passes the bound but is too big for the file, while 1 << 30 exceeds the bound itself.
  const Case cases[] = {
      {"limits offset beyond the file", 20, 1 << 30, base::kFilePosition},
      {"negative MLP offset", 24, -8, base::kFilePosition},
      {"huge hidden count", mlpAt + 4, 65536, base::kReadFile},
      {"hidden count beyond bounds", mlpAt + 4, 1 << 30, base::kModelContent},
      {"zero inputs", mlpAt, 0, base::kModelContent},
      {"huge feature count", svmAt, 60000, base::kReadFile},
      {"negative feature count", svmAt, -1, base::kModelContent},
      {"one feature (shorter than a cipher block)", svmAt, 1, base::kModelContent},
      {"kernel precomputed", svmAt + 4 + 64 + 32 + 4, 4, base::kModelContent},
      {"svm type 7", svmAt + 4 + 64 + 32, 7, base::kModelContent},
      {"three classes", kAt, 3, base::kModelContent},
      {"huge support vector count", kAt + 4, 1 << 30, base::kReadFile},
      {"support vector count off by one", kAt + 4, getInt(good, kAt + 4) - 1, base::kModelContent},
      {"label 5", kAt + 16, 5, base::kModelContent},
      {"huge sample count", samplesAt + 4, 1 << 23, base::kReadFile},
      {"zero samples", samplesAt + 4, 0, base::kModelContent},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    putInt(bad, c.at, c.value);
    writeBytes(p, bad, bad.size());
    std::string message;
    EXPECT_EQ(loadFails(p, &message), c.code) << c.what << ": " << message;
    EXPECT_NE(message.find("full.mdl"), std::string::npos) << message;
  }
}

TEST_F(ModelFileTest, DamagedContentIsRefusedWithCode5) {
  FeatureTable table = testsupport::makeTable(8, 24, 51);
  const std::string p = writeFull("full.mdl", table);
  const std::vector<uint8_t> good = readBytes(p);
  ModelFileContents header;
  ASSERT_TRUE(loadModelFileContents(p, ModelSections(), header));
  const auto svmAt = static_cast<std::size_t>(header.header->svmOffset);
  // The offsets follow the SVM layout summed in the support-vector size test, so firstVector + 20
  // falls inside the enciphered node bytes of the first vector.
  const std::size_t firstVector = svmAt + 4 + 64 + 32 + 4 + 4 + 8 + 4 + 4 + 8 + 8 + 8 + 8;
  struct Case {
    const char* what;
    std::size_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"empty limits range", 52, -1},  // minimum rows 4294967295
      {"inverted MLP input range", static_cast<std::size_t>(header.header->mlpOffset) + 12 + (9 * 5 + 6) * 4,
       INT32_MAX},  // first inputMin
      {"enciphered support vector nodes damaged", firstVector + 20, 0x12345678},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    putInt(bad, c.at, c.value);
    writeBytes(p, bad, bad.size());
    EXPECT_EQ(loadFails(p), base::kModelContent) << c.what;
  }
}

TEST_F(ModelFileTest, EveryFlippedByteGivesAResultOrACleanError) {
  FeatureTable table = testsupport::makeTable(4, 12, 61);
  const std::string p = writeFull("full.mdl", table);
  const std::vector<uint8_t> good = readBytes(p);
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> bad = good;
    // Flipping the top bit of each byte in turn must either parse or end in one of the four listed
    // codes, and must never crash.
    bad[at] ^= 0x80;
    ModelFileContents out;
    ModelSections all;
    all.samples = true;
    parseModelFile(bad, "flipped.mdl", all, out);
    if (base::currentError() != 0) {
      const int32_t code = base::currentError();
      EXPECT_TRUE(code == 2 || code == 5 || code == 9 || code == 11) << "byte " << at << " code " << code;
      // The registry keeps the first error, so it is cleared before the next byte; otherwise a
      // stale code would show up in later iterations.
      base::clearError();
    }
  }
}

TEST_F(ModelFileTest, AnotherKeyPairIsRefusedAndItsOwnFilesRead) {
  ModelKey mine;
  for (std::size_t i = 0; i < 32; ++i) mine.key[i] = static_cast<uint8_t>(200 - i);
  for (std::size_t i = 0; i < 16; ++i) mine.check[i] = static_cast<uint8_t>(i * 7);
  const std::string p = path("mine.mdl");
  // Files written under a custom key and check value read back under the same pair; after
  // resetModelKey the default pair no longer matches the check block, which gives kModelContent.
  setModelKey(mine);
  FeatureTable table = testsupport::makeTable(6, 20, 71);
  ASSERT_TRUE(saveModelFile(p, &limits, nullptr, nullptr, &table));
  ModelFileContents back;
  ModelSections samples;
  samples.samples = true;
  ASSERT_TRUE(loadModelFileContents(p, samples, back));
  EXPECT_EQ(back.samples->values, table.values);
  resetModelKey();
  EXPECT_EQ(loadFails(p), base::kModelContent);
}

TEST_F(ModelFileTest, ModelKeyFileIsReadAndNeverQuotedInErrors) {
  const std::string good = path("good.key");
  const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  {
    // The key file may hold '#' comment lines, the 64 hex digits of the key split over lines, and
    // then 16 check bytes as spaced hex with leading spaces.
    std::ofstream out(good);
    out << "# model key\n"
        << key.substr(0, 32) << "\n"
        << key.substr(32) << "\n  72 69 64 67 65 6b 69 74 2d 6b 65 79 2d 30 30 31\n";
  }
  ModelKey pair;
  ASSERT_TRUE(readModelKeyFile(good, pair));
  // Hex digits are taken in pairs in order, so the second pair of the key string becomes key[1].
  EXPECT_EQ(pair.key[1], 0x11);
  EXPECT_EQ(pair.check[0], 'r');
  const std::string bad = path("bad.key");
  {
    std::ofstream out(bad);
    out << key << "\n";  // no check value
  }
  EXPECT_FALSE(readModelKeyFile(bad, pair));
  const std::string message = base::takeErrorMessage();
  EXPECT_NE(message.find("bad.key"), std::string::npos);
  // The message must name the file but contain none of the key's digits.
  EXPECT_EQ(message.find("0011"), std::string::npos) << "the key must never appear in a message";
  EXPECT_FALSE(readModelKeyFile(path("absent.key"), pair));
  EXPECT_EQ(base::currentError(), base::kOpenFile);
}

TEST_F(ModelFileTest, FailedWritesLeaveTheOldFileAndNoTemporary) {
  const std::string p = path("keep.mdl");
  ASSERT_TRUE(saveModelFile(p, &limits, nullptr, nullptr, nullptr));
  const std::vector<uint8_t> before = readBytes(p);
  FeatureTable table = testsupport::makeTable(6, 20, 81);
  struct Case {
    const char* what;
    bool withLimits;
    std::function<void(FeatureTable&)> spoil;
  };
  // A missing limits section, an empty label list or a label outside the allowed set are each
  // refused with kBadArgument before the existing file is touched.
  const Case cases[] = {
      {"no limits", false, [](FeatureTable&) {}},
      {"sample labels missing", true, [](FeatureTable& t) { t.labels.clear(); }},
      {"sample label 3", true, [](FeatureTable& t) { t.labels[0] = 3; }},
  };
  for (const Case& c : cases) {
    FeatureTable t = table;
    c.spoil(t);
    EXPECT_FALSE(saveModelFile(p, c.withLimits ? &limits : nullptr, nullptr, nullptr, &t)) << c.what;
    EXPECT_EQ(base::currentError(), base::kBadArgument) << c.what;
    base::clearError();
    EXPECT_EQ(readBytes(p), before) << c.what;
  }
  EXPECT_FALSE(saveModelFile(path("no/such/dir/x.mdl"), &limits, nullptr, nullptr, nullptr));
  EXPECT_EQ(base::currentError(), base::kOpenFile);
  base::clearError();
  std::size_t entries = 0;
  // Only keep.mdl may remain in the directory after all the failed saves.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary files left behind";
}

TEST_F(ModelFileTest, SectionsThatWouldNotReadBackAreNotWritten) {
  FeatureTable table = testsupport::makeTable(6, 20, 93);
  struct Case {
    const char* what;
    std::function<void(SizeLimits&, MlpModel&, SvmScorer&)> spoil;
  };
  const Case cases[] = {
      {"empty size range", [](SizeLimits& l, MlpModel&, SvmScorer&) { l = SizeLimits(); }},
      {"MLP input range inverted", [](SizeLimits&, MlpModel& m, SvmScorer&) { m.inputMin[2] = m.inputMax[2] + 1; }},
      {"SVM mean above maximum", [](SizeLimits&, MlpModel&, SvmScorer& s) { s.decisionMean = s.decisionMax + 1; }},
      {"SVM negative spread", [](SizeLimits&, MlpModel&, SvmScorer& s) { s.decisionSpread = -1.0; }},
      {"SVM label 4", [](SizeLimits&, MlpModel&, SvmScorer& s) { s.model->label[1] = 4; }},
      {"SVM counts off", [](SizeLimits&, MlpModel&, SvmScorer& s) { s.model->nSV[0] += 1; }},
  };
  // Each case trains fresh models because spoil changes them in place.
  for (const Case& c : cases) {
    SizeLimits l = limits;
    auto m = makeMlp(table, 3, 5);
    auto sv = scoring::trainSvmScorer(table, scoring::defaultSvmParameters());
    ASSERT_TRUE(sv);
    c.spoil(l, *m, *sv);
    // Each spoiled section is one the reader would refuse, so the save fails and no file appears
    // at all.
    EXPECT_FALSE(saveModelFile(path("bad.mdl"), &l, m.get(), sv.get(), nullptr)) << c.what;
    EXPECT_EQ(base::currentError(), base::kBadArgument) << c.what;
    base::clearError();
    EXPECT_FALSE(fs::exists(path("bad.mdl"))) << c.what;
  }
}

TEST_F(ModelFileTest, ShortSupportVectorsAreRefusedWhenWriting) {
  FeatureTable table = testsupport::makeTable(6, 20, 91);
  svm = scoring::trainSvmScorer(table, scoring::defaultSvmParameters());
  ASSERT_TRUE(svm);
  // Vectors are stored at full feature length, so one whose node list ends after 3 of the 6
  // features cannot be written.
  svm->model->SV[0][3].index = -1;  // the first vector ends after 3 features
  EXPECT_FALSE(saveModelFile(path("short.mdl"), &limits, nullptr, svm.get(), nullptr));
  EXPECT_EQ(base::currentError(), base::kBadArgument);
  EXPECT_FALSE(fs::exists(path("short.mdl")));
}

TEST_F(ModelFileTest, SectionsMustFillTheFileBackToBack) {
  FeatureTable table = testsupport::makeTable(8, 24, 71);
  const std::string p = writeFull("full.mdl", table);
  const std::vector<uint8_t> good = readBytes(p);
  ModelFileContents header;
  ASSERT_TRUE(loadModelFileContents(p, ModelSections(), header));
  const auto mlpAt = static_cast<std::size_t>(header.header->mlpOffset);
  const auto svmAt = static_cast<std::size_t>(header.header->svmOffset);
  const auto samplesAt = static_cast<std::size_t>(header.header->sampleOffset);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t code = base::kModelContent;
  };
  // set builds a damage step that overwrites one 32-bit word at a fixed offset.
  const auto set = [](std::size_t at, int32_t value) {
    return [at, value](std::vector<uint8_t>& b) { putInt(b, at, value); };
  };
  // Any count one off shifts where a section ends, so the sections no longer meet back to back or
  // end exactly at the file's end.
  const Case cases[] = {
      {"MLP input count one lower", set(mlpAt, 7)},
      {"MLP input count one higher", set(mlpAt, 9)},
      {"MLP hidden count one higher", set(mlpAt + 4, 6)},
      // The sample section is not read by default, and is measured all the same.
      {"sample count one lower", set(samplesAt + 4, 23)},
      {"sample feature count one lower", set(samplesAt, 7)},
      {"one byte appended", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"the file doubled", [](std::vector<uint8_t>& b) { b.insert(b.end(), b.begin(), b.end()); }},
      // Read as samples, the SVM section's values ask for more than the file holds.
      {"the samples offset pointing at the SVM section", set(32, static_cast<int32_t>(svmAt)), base::kReadFile},
      {"the limits offset inside the header", set(20, 44)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    writeBytes(p, bad, bad.size());
    std::string message;
    EXPECT_EQ(loadFails(p, &message), c.code) << c.what << ": " << message;
    EXPECT_NE(message.find("full.mdl"), std::string::npos) << message;
  }
  // Cut inside the sample section, which is not read by default: a short read.
  writeBytes(p, good, good.size() - 4);
  EXPECT_EQ(loadFails(p), base::kReadFile);
  // The untouched file loads, with or without its samples.
  writeBytes(p, good, good.size());
  ModelFileContents whole;
  // ModelSections() leaves samples out, yet the sample section is still measured and must fit.
  EXPECT_TRUE(loadModelFileContents(p, ModelSections(), whole)) << base::takeErrorMessage();
}

TEST_F(ModelFileTest, PlainImagesReadBackLikeFilesAndReachPastTheCipher) {
  FeatureTable table = testsupport::makeTable(4, 12, 81);
  mlp = makeMlp(table, 3, 5);
  svm = scoring::trainSvmScorer(table, scoring::defaultSvmParameters());
  ASSERT_TRUE(svm);
  std::vector<uint8_t> enciphered, plain;
  // serializeModelFile builds the image in memory; kPlain skips the cipher but keeps the same
  // layout, so both images have the same size.
  ASSERT_TRUE(serializeModelFile(&limits, mlp.get(), svm.get(), &table, enciphered));
  ASSERT_TRUE(serializeModelFile(&limits, mlp.get(), svm.get(), &table, plain, ModelCipher::kPlain));
  ASSERT_EQ(plain.size(), enciphered.size());
  EXPECT_NE(plain, enciphered);
  ModelSections all;
  all.samples = true;
  for (const auto& [bytes, cipher] :
       {std::pair{&enciphered, ModelCipher::kEnciphered}, {&plain, ModelCipher::kPlain}}) {
    ModelFileContents out;
    // Each image is parsed with the cipher mode it was built with.
    parseModelFile(*bytes, "image.mdl", all, out, cipher);
    ASSERT_EQ(base::currentError(), 0) << base::takeErrorMessage();
    EXPECT_EQ(out.samples->values, table.values);
    EXPECT_EQ(mlpScores(table, *out.mlp), mlpScores(table, *mlp));
    EXPECT_EQ(svmScores(table, *out.svm), svmScores(table, *svm));
  }
  // A plain sample value that is no label is seen as such.
  std::vector<uint8_t> bad = plain;
  // The last word of the image is read as a sample label, so 7 is refused even without the cipher.
  putInt(bad, bad.size() - 4, 7);
  ModelFileContents out;
  parseModelFile(bad, "image.mdl", all, out, ModelCipher::kPlain);
  EXPECT_EQ(base::currentError(), base::kModelContent);
  base::clearError();
}

}  // namespace
}  // namespace ridgekit::model
