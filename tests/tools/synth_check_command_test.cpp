// `ridgekit synth-check` on small fixtures: a set judged against itself cannot
// be told apart, two different sensor styles always can, and bad inputs end
// with one line and exit code 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tool_runner.h"

namespace ridgekit::testsupport {
namespace {

// Fixture for `synth-check` tests. It adds a helper that makes synthetic image sets and a parser
// for the percentage rows of the printed table.
class SynthCheckCommandTest : public ToolTest {
 protected:
  // Synthetic images made with `ridgekit synth` stand in for real ones.
  std::string makeSet(const std::string& name, const std::string& options) {
    // Every set uses seed 5 and 12 images, so two sets differ only by the extra options, such as
    // the sensor.
    const std::string dir = folder.file(name);
    EXPECT_EQ(run("synth --count 12 --seed 5 --out " + quoted(dir) + " " + options), 0);
    return dir;
  }
  // The row of a class in the printed table: {all, families...} in per cent.
  static std::vector<double> rowOf(const std::string& out, const std::string& name) {
    // Uses the first line that starts with the name and a space. Each number is taken from the
    // last space before a '%' up to that '%': "live  51.0%  50.0%" gives {51.0, 50.0}. Returns an
    // empty vector when no line matches.
    for (const std::string& line : lines(out)) {
      if (line.rfind(name + " ", 0) != 0) continue;
      std::vector<double> values;
      std::size_t at = 0;
      while ((at = line.find('%', at)) != std::string::npos) {
        std::size_t start = line.rfind(' ', at) + 1;
        values.push_back(std::atof(line.substr(start, at - start).c_str()));
        ++at;
      }
      return values;
    }
    return {};
  }
};

TEST_F(SynthCheckCommandTest, ASetAgainstItselfIsAGuessAndOtherSensorsAreToldApart) {
  const std::string reader = makeSet("reader", "--class both");
  const std::string white = makeSet("white", "--class both --sensor optical-white");
  std::string out;
  std::string err;
  // The folder is the real side and its own manifest the synthetic side, so both sides hold the
  // same images.
  ASSERT_EQ(run("synth-check --real " + quoted(reader) + " --synthetic " + quoted(reader + "/manifest.csv") +
                    " --folds 3 --picture " + quoted(folder.file("p.svg")) + " --side-by-side " +
                    quoted(folder.file("s.png")),
                &out, &err),
            0)
      << err;
  for (const char* name : {"live", "artificial"}) {
    const std::vector<double> row = rowOf(out, name);
    // Eight values: the "all" column and seven families. Each must be exactly 50, a pure guess,
    // for images that cannot be told apart.
    ASSERT_EQ(row.size(), 8U) << out;
    for (const double v : row) EXPECT_DOUBLE_EQ(v, 50.0) << name << "\n" << out;
  }
  // The same images on both sides: every plain statistic reads the same.
  int statistics = 0;
  for (const std::string& line : lines(out)) {
    // A statistics line is at least 66 characters long with " all " at column 11. The real value
    // fills columns 42 to 63, padded with spaces, and the synthetic value starts at column 65.
    if (line.size() < 66 || line.find(" all ") != 11) continue;
    ++statistics;
    std::string real = line.substr(42, 22);
    // Trims the padding, so the real value compares equal to the unpadded synthetic one.
    real.erase(real.find_last_not_of(' ') + 1);
    EXPECT_EQ(real, line.substr(65)) << line;
    EXPECT_EQ(real.find("none"), std::string::npos) << line;
  }
  EXPECT_EQ(statistics, 10) << out;
  const std::string svg = text(folder.file("p.svg"));
  // The picture must start with an <svg tag and embed a base64 PNG. The side-by-side file must
  // carry "PNG" at bytes 1 to 3 of the PNG signature.
  EXPECT_EQ(svg.rfind("<svg", 0), 0U);
  EXPECT_NE(svg.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(text(folder.file("s.png")).substr(1, 3), "PNG");

  // The same seed rendered with the optical-white sensor must be told apart from the reader set in
  // more than 90 per cent of cases overall.
  ASSERT_EQ(run("synth-check --real " + quoted(reader) + " --synthetic " + quoted(white) + " --folds 3", &out, &err), 0)
      << err;
  const std::vector<double> live = rowOf(out, "live");
  ASSERT_EQ(live.size(), 8U) << out;
  EXPECT_GT(live[0], 90.0) << out;
}

TEST_F(SynthCheckCommandTest, GeneratesAMatchingSetForFoldersLabelledByName) {
  // A folder without a manifest: labels come from live/ and spoof/ folders, fingers from the names.
  const std::string set = makeSet("set", "--class both");
  std::filesystem::create_directories(folder.path() / "real" / "live");
  std::filesystem::create_directories(folder.path() / "real" / "spoof");
  // Odd indices go to live/ and even ones to spoof/. Each copy is named "<i>_1.png", so every
  // finger has one impression.
  for (int i = 1; i <= 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "synth_%06d.png", i);
    const char* side = i % 2 == 1 ? "live" : "spoof";
    std::filesystem::copy_file(folder.path() / "set" / name,
                               folder.path() / "real" / side / (std::to_string(i) + "_1.png"));
  }
  std::string out;
  std::string err;
  // Without --synthetic the command generates its own matching set, and both class rows must still
  // be printed in full.
  ASSERT_EQ(run("synth-check --real " + quoted(folder.file("real")) + " --folds 2 --threads 2", &out, &err), 0) << err;
  EXPECT_EQ(rowOf(out, "live").size(), 8U) << out;
  EXPECT_EQ(rowOf(out, "artificial").size(), 8U) << out;
}

TEST_F(SynthCheckCommandTest, ImagesAreJudgedAtTheResolutionTheirManifestStates) {
  // The same images on both sides: told apart only when one side says they
  // were read at another resolution, since each is brought to 500 dpi first.
  const std::string set = makeSet("set", "--class both");
  const std::vector<std::string> rows = lines(text(set + "/manifest.csv"));
  ASSERT_EQ(rows.size(), 13U);
  // Rewrites the set's manifest with one group per image ("f1" and so on) and a single dpi for
  // every row. It is saved inside the set folder, beside the images its relative file names point
  // to.
  const auto manifestAt = [&](const std::string& name, const std::string& dpi) {
    std::string csv = "file,label,group,dpi\n";
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::size_t comma = rows[i].find(',');
      csv +=
          rows[i].substr(0, comma) + "," + rows[i].substr(comma + 1, 1) + ",f" + std::to_string(i) + "," + dpi + "\n";
    }
    const std::string file = set + "/" + name;
    writeBytes(file, std::vector<uint8_t>(csv.begin(), csv.end()));
    return file;
  };
  const std::string at500 = manifestAt("at500.csv", "500");
  const std::string at250 = manifestAt("at250.csv", "250");
  const std::string also250 = manifestAt("also250.csv", "250");
  struct Case {
    std::string real;
    std::string synthetic;
    bool toldApart;
  };
  // 500 against 250 resamples only one side, so the sets are told apart. 250 against 250 resamples
  // both sides alike and stays at 50.
  for (const Case& k : {Case{at500, at250, true}, Case{at250, also250, false}}) {
    std::string out;
    std::string err;
    ASSERT_EQ(
        run("synth-check --real " + quoted(k.real) + " --synthetic " + quoted(k.synthetic) + " --folds 3", &out, &err),
        0)
        << err;
    const std::vector<double> live = rowOf(out, "live");
    ASSERT_EQ(live.size(), 8U) << out;
    if (k.toldApart) {
      EXPECT_GT(live[0], 90.0) << k.synthetic << "\n" << out;
    } else {
      EXPECT_DOUBLE_EQ(live[0], 50.0) << k.synthetic << "\n" << out;
    }
  }
}

TEST_F(SynthCheckCommandTest, EachSetOfRealImagesIsMeasuredAgainstTheSyntheticImagesOfThatSet) {
  // Two readers' images in one manifest; the per-set rows pair each set with
  // the synthetic images named for it: the same images give a guess, the
  // other reader's images are always told apart.
  const std::string reader = makeSet("reader", "--class both");
  const std::string white = makeSet("white", "--class both --sensor optical-white");
  // Joins both folders' rows, with files prefixed by their folder, groups such as "reader3" or
  // "white3", dpi 500, and the given set names. real.csv and same.csv come out identical, while
  // swapped.csv gives reader set b and white set a.
  const auto manifest = [&](const std::string& name, const std::string& readerSet, const std::string& whiteSet) {
    std::string csv = "file,label,group,dpi,set\n";
    for (const auto& [dir, set] :
         {std::pair{std::string("reader"), readerSet}, std::pair{std::string("white"), whiteSet}}) {
      const std::vector<std::string> rows = lines(text(folder.file(dir + "/manifest.csv")));
      for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::size_t comma = rows[i].find(',');
        csv += dir + "/" + rows[i].substr(0, comma) + "," + rows[i].substr(comma + 1, 1) + "," + dir +
               std::to_string(i) + ",500," + set + "\n";
      }
    }
    const std::string file = folder.file(name);
    writeBytes(file, std::vector<uint8_t>(csv.begin(), csv.end()));
    return file;
  };
  const std::string real = manifest("real.csv", "a", "b");
  const std::string same = manifest("same.csv", "a", "b");
  const std::string swapped = manifest("swapped.csv", "b", "a");
  const auto setRow = [](const std::string& out, const std::string& cls, const std::string& set) {
    for (const std::string& line : lines(out)) {
      // A per-set row starts with the class name and has the set name at column 11. The matched
      // line is parsed alone with rowOf.
      if (line.rfind(cls + " ", 0) == 0 && line.find(" " + set + " ") == 11) return rowOf(line, cls);
    }
    return std::vector<double>();
  };
  std::string out;
  std::string err;
  ASSERT_EQ(run("synth-check --real " + quoted(real) + " --synthetic " + quoted(same) + " --folds 3", &out, &err), 0)
      << err;
  for (const char* set : {"a", "b"}) {
    for (const char* cls : {"live", "artificial"}) {
      const std::vector<double> row = setRow(out, cls, set);
      ASSERT_EQ(row.size(), 8U) << cls << " " << set << "\n" << out;
      EXPECT_DOUBLE_EQ(row[0], 50.0) << cls << " " << set << "\n" << out;
    }
  }
  // With sets swapped, each real set meets the other sensor's images, so every live per-set row
  // must exceed 90.
  ASSERT_EQ(run("synth-check --real " + quoted(real) + " --synthetic " + quoted(swapped) + " --folds 3", &out, &err), 0)
      << err;
  for (const char* set : {"a", "b"}) {
    const std::vector<double> row = setRow(out, "live", set);
    ASSERT_EQ(row.size(), 8U) << set << "\n" << out;
    EXPECT_GT(row[0], 90.0) << set << "\n" << out;
  }
  // Synthetic images that name no set: only the whole-class rows, of figures and of statistics.
  ASSERT_EQ(run("synth-check --real " + quoted(real) + " --synthetic " + quoted(reader) + " --folds 3", &out, &err), 0)
      << err;
  // A plain folder as the synthetic side names no sets, so only the whole-class rows appear. There
  // are two "ridge share" lines, each with " all " at column 11.
  EXPECT_EQ(out.find("per set"), std::string::npos) << out;
  int shares = 0;
  for (const std::string& line : lines(out)) {
    if (line.find("ridge share") == std::string::npos) continue;
    ++shares;
    EXPECT_EQ(line.find(" all "), 11U) << line;
  }
  EXPECT_EQ(shares, 2) << out;
  // Generated images take the set of the real image they were made for.
  ASSERT_EQ(run("synth-check --real " + quoted(real) + " --folds 3", &out, &err), 0) << err;
  EXPECT_EQ(setRow(out, "live", "a").size(), 8U) << out;
  EXPECT_EQ(setRow(out, "artificial", "b").size(), 8U) << out;
  // Sets too small for the folds are named, not measured; the whole-class rows still are.
  ASSERT_EQ(run("synth-check --real " + quoted(real) + " --synthetic " + quoted(same) + " --folds 7", &out, &err), 0)
      << err;
  EXPECT_EQ(rowOf(out, "live").size(), 8U) << out;
  EXPECT_NE(out.find("not measured: needs at least 7 fingers"), std::string::npos) << out;
  // One set only, or a class from one set: no per-set rows, they would repeat the class's.
  ASSERT_EQ(run("synth-check --real " + quoted(reader) + " --synthetic " + quoted(reader) + " --folds 3", &out, &err),
            0)
      << err;
  EXPECT_EQ(out.find("per set"), std::string::npos) << out;
  std::string csv = text(real);
  std::string liveOfA;
  for (const std::string& line : lines(csv)) {
    // Keeps the header and every live row (none contains ",0,") plus only the artificial rows
    // ending in ",a". The artificial class then comes from one set and gets no per-set rows, while
    // live still spans a and b.
    if (line.find(",0,") == std::string::npos || line.substr(line.size() - 2) == ",a") liveOfA += line + "\n";
  }
  writeBytes(folder.file("oneset.csv"), std::vector<uint8_t>(liveOfA.begin(), liveOfA.end()));
  ASSERT_EQ(
      run("synth-check --real " + quoted(folder.file("oneset.csv")) + " --synthetic " + quoted(same) + " --folds 3",
          &out, &err),
      0)
      << err;
  EXPECT_EQ(setRow(out, "live", "b").size(), 8U) << out;
  EXPECT_TRUE(setRow(out, "artificial", "a").empty()) << out;
}

TEST_F(SynthCheckCommandTest, BadInputsEndWithOneLine) {
  std::filesystem::create_directories(folder.path() / "empty");
  std::filesystem::create_directories(folder.path() / "unlabelled");
  std::filesystem::create_directories(folder.path() / "deep" / "live");
  const std::string set = folder.file("set");
  ASSERT_EQ(run("synth --count 2 --seed 5 --out " + quoted(set)), 0);
  std::filesystem::copy_file(folder.path() / "set" / "synth_000001.png", folder.path() / "unlabelled" / "a.png");
  // A 1 x 1 BMP of 24 bits per pixel.
  std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0,  0,  0, 1, 0,
                              0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0,  0,  0, 0, 0,
                              0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 10, 20, 30, 0};
  writeBytes(folder.file("deep/live/1_1.bmp"), bmp);
  writeBytes(folder.file("nolabels.csv"), {'f', 'i', 'l', 'e', ',', 'd', 'p', 'i', '\n', 'a', ',', '5', '\n'});
  struct Case {
    std::string arguments;
    std::string says;
  };
  // "x" names nothing on disk, yet the --picture and --folds cases must fail on the option itself.
  // missing.csv is never created.
  for (const Case& k :
       {Case{"--real " + quoted(folder.file("empty")), "holds no images"},
        Case{"--real " + quoted(folder.file("unlabelled")), "cannot tell the label"},
        Case{"--real " + quoted(folder.file("deep")), "1_1.bmp"},
        Case{"--real " + quoted(folder.file("nolabels.csv")), "no 'file' and 'label' columns"},
        Case{"--real " + quoted(folder.file("missing.csv")), "cannot open manifest"}, Case{"", "--real is required"},
        Case{"--real x --picture p.png", "must end in .svg"}, Case{"--real x --folds 1", "--folds"}}) {
    std::string out;
    std::string err;
    EXPECT_EQ(run("synth-check " + k.arguments, &out, &err), 1) << k.arguments;
    EXPECT_EQ(lines(err).size(), 1U) << k.arguments << ": " << err;
    EXPECT_NE(err.find(k.says), std::string::npos) << k.arguments << ": " << err;
  }
  std::string out;
  // --help exits 0 and lists the --side-by-side option.
  EXPECT_EQ(run("synth-check --help", &out), 0);
  EXPECT_NE(out.find("--side-by-side"), std::string::npos);
}

}  // namespace
}  // namespace ridgekit::testsupport
