// The resolution options of `score` and `features`, and `cv`, `train` and
// `eval` on manifests with dpi, set and group columns, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imagefile/grey_image.h"
#include "imagefile/image_file.h"
#include "scoring/resample.h"
#include "tests/support/tool_runner.h"

namespace ridgekit::tools {
namespace {

namespace fs = std::filesystem;

// Fixture for running the tool's commands. It adds two helpers: one makes copies of the sample at
// a chosen resolution, and one reads tab-separated `score` output.
class ResolutionCommandsTest : public testsupport::ToolTest {
 protected:
  // docs/synthetic-live.png (500 dpi) as a reader of `dpi` would give it.
  std::string liveAt(int32_t dpi) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. A failed
    // load or save is still reported, and the path is returned anyway, so the caller fails later
    // on a missing or odd file.
    imagefile::GreyImage live;
    EXPECT_TRUE(imagefile::loadGreyImage(source("docs/synthetic-live.png"), live));
    imagefile::GreyImage out;
    // Treats the sample as read at 500 dpi and resamples it to `dpi`. The result is the same
    // finger as a reader at that resolution would have captured it, and it is saved as
    // live-<dpi>.png in the test folder.
    scoring::resampleImage(live.pixels.data(), live.rows, live.cols, 500, dpi, out.pixels, out.rows, out.cols);
    const std::string path = folder.file("live-" + std::to_string(dpi) + ".png");
    EXPECT_TRUE(imagefile::saveGreyImage(path, out));
    return path;
  }
  // Returns the tab-separated field at a zero-based index. For "a\tb\tc" and index 1, the loop
  // runs once and sets start to 2. Then substr(2, 3 - 2) gives "b". Both sides of each comparison
  // are read this way, so any trailing text is compared alike.
  static std::string field(const std::string& line, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
  }
};

// The three copies come from the same sample. The 569 and 576 cases below show that --dpi 569
// counts as near 500 and is left as read, while 576 is resampled.
TEST_F(ResolutionCommandsTest, ScoreAndFeaturesResampleFarFromFiveHundredDpiOnly) {
  std::string out, err;
  const std::string at1000 = liveAt(1000);
  const std::string at569 = liveAt(569);
  const std::string at500 = liveAt(500);
  // 500 dpi is the default: the image is scored as read.
  ASSERT_EQ(run("score " + quoted(at500), &out, &err), 0) << err;
  // Keeps the second field of the default run, so the explicit --dpi 500 run must match it exactly
  // for 500 to be the default.
  const std::string plain = field(out, 1);
  ASSERT_EQ(run("score --dpi 500 " + quoted(at500), &out, &err), 0) << err;
  EXPECT_EQ(field(out, 1), plain);
  // A synthetic print read at 1000 dpi is still the live finger it was (to the
  // simulated reader's model, which knows synthetic prints).
  ASSERT_EQ(
      run("score --model " + quoted(source("models/simulated.rkm")) + " --dpi 1000 " + quoted(at1000), &out, &err), 0)
      << err;
  // Reads the third field of the first output line, which must say "live" for the 1000 dpi copy
  // under the simulated reader's model.
  EXPECT_EQ(field(lines(out).at(0), 2), "live") << out;

  // features --dpi N: the features of the image resampled to 500 dpi, or of
  // the image as read when N is near 500.
  const auto featuresOf = [&](const std::string& arguments) {
    std::string rows, error;
    EXPECT_EQ(run("features " + arguments, &rows, &error), 0) << error;
    EXPECT_EQ(lines(rows).size(), 2u) << rows;
    const std::string row = lines(rows).at(1);
    return row.substr(row.find(','));
  };
  imagefile::GreyImage read, back;
  ASSERT_TRUE(imagefile::loadGreyImage(at1000, read));
  // Builds the expected input by hand: the 1000 dpi copy brought back to 500 with the same
  // resampler. The exact equality below then shows that `features --dpi 1000` resamples in just
  // this way.
  scoring::resampleImage(read.pixels.data(), read.rows, read.cols, 1000, 500, back.pixels, back.rows, back.cols);
  const std::string resampled = folder.file("resampled.png");
  ASSERT_TRUE(imagefile::saveGreyImage(resampled, back));
  EXPECT_EQ(featuresOf("--dpi 1000 " + quoted(at1000)), featuresOf(quoted(resampled)));
  // Equal features at 569 but different ones at 576 show that the cut between "near 500" and
  // "resample" lies between these two values.
  EXPECT_EQ(featuresOf("--dpi 569 " + quoted(at569)), featuresOf(quoted(at569)));
  EXPECT_NE(featuresOf("--dpi 576 " + quoted(at569)), featuresOf(quoted(at569)));

  // Refusals: one line, exit 1.
  imagefile::GreyImage tiny(60, 50, 128);
  // The tiny uniform grey image is saved for the "too few" case. It is refused for its size alone,
  // whatever its pixels.
  ASSERT_TRUE(imagefile::saveGreyImage(folder.file("tiny.png"), tiny));
  struct Case {
    std::string arguments;
    std::string mentions;
  };
  // 99 and 2001 are refused by the --dpi range check, and so is 50 for `features`. 2000 passes
  // that check, but reading a 500 dpi image as 2000 dpi shrinks each side by four when it is
  // brought to 500, leaving too few pixels for the model.
  const Case cases[] = {
      {"score --dpi 99 " + quoted(at500), "--dpi"},
      {"score --dpi 2001 " + quoted(at500), "--dpi"},
      {"features --dpi 50 " + quoted(at500), "--dpi"},
      {"score " + quoted(folder.file("tiny.png")), "too few for the model's size limits"},
      {"score --dpi 2000 " + quoted(at500), "too few for the model's size limits"},
  };
  // Each refusal must exit 1 with exactly one stderr line naming its cause. SCOPED_TRACE tags any
  // failure with the arguments that caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, &out, &err), 1);
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
  }
}

TEST_F(ResolutionCommandsTest, CrossValidationKeepsGroupsTogetherAndRefusesWhatCannotBeFolded) {
  std::string out, err;
  const std::string data = folder.file("data");
  // Sixteen synthetic images, each of which becomes two rows of sets.csv below, which gives the 32
  // images the cv output counts.
  ASSERT_EQ(run("synth --count 16 --seed 9 --threads 2 --out " + quoted(data), &out, &err), 0) << err;
  // The same images as two sets, at two resolutions: 'a' as made, 'b' enlarged to 569 dpi.
  std::ifstream in(data + "/manifest.csv");
  std::string line;
  // Skips the manifest header, so the loop sees only data rows.
  std::getline(in, line);
  std::ofstream sets(folder.file("sets.csv"));
  sets << "file,label,dpi,set\n";
  std::ofstream oneReplica(folder.file("one-replica.csv"));
  oneReplica << "file,label,group\n";
  // Each source row writes two rows: the original at 500 dpi in set a, and the enlarged copy at
  // 569 dpi in set b. one-replica.csv puts every label-0 image in a single group "replica" and
  // gives each label-1 image a group of its own.
  for (int i = 0; std::getline(in, line); ++i) {
    // The manifest's file column is relative to the data folder, so it is joined to that folder
    // here.
    const std::string file = data + "/" + line.substr(0, line.find(','));
    // Takes only the single character after the first comma as the label, so labels must be one
    // character, such as "0" or "1".
    const std::string label = line.substr(line.find(',') + 1, 1);
    imagefile::GreyImage image, big;
    ASSERT_TRUE(imagefile::loadGreyImage(file, image));
    scoring::resampleImage(image.pixels.data(), image.rows, image.cols, 500, 569, big.pixels, big.rows, big.cols);
    const std::string enlarged = folder.file("b" + std::to_string(i) + ".png");
    ASSERT_TRUE(imagefile::saveGreyImage(enlarged, big));
    sets << file << "," << label << ",500,a\n" << enlarged << "," << label << ",569,b\n";
    oneReplica << file << "," << label << "," << (label == "0" ? "replica" : std::to_string(i)) << "\n";
  }
  sets.close();
  oneReplica.close();

  // Two folds over 32 images. The output must report all 32 as held out and print both per-set
  // lines.
  ASSERT_EQ(run("cv --svm --folds 2 --threads 2 --manifest " + quoted(folder.file("sets.csv")), &out, &err), 0) << err;
  EXPECT_NE(out.find("2 grouped folds, 32 of 32 images"), std::string::npos) << out;
  for (const char* figure : {"SVM, held-out scores", "ACE", "set a ", "set b "}) {
    EXPECT_NE(out.find(figure), std::string::npos) << figure << "\n" << out;
  }
  // Leaving one set out trains on the other set. With 16 images per set, the a fold trains on 16
  // and tests on 16.
  ASSERT_EQ(run("cv --svm --folds 2 --leave-set-out --manifest " + quoted(folder.file("sets.csv")), &out, &err), 0)
      << err;
  EXPECT_NE(out.find("leave one set out"), std::string::npos) << out;
  EXPECT_NE(err.find("cv: a: trained on 16 images, tested on 16"), std::string::npos) << err;

  // Mirror copies train but never count: the same 32 images are held out,
  // and training reports one copy of each.
  ASSERT_EQ(run("cv --svm --folds 2 --threads 2 --mirror --manifest " + quoted(folder.file("sets.csv")), &out, &err), 0)
      << err;
  EXPECT_NE(out.find("2 grouped folds, 32 of 32 images"), std::string::npos) << out;
  // Training with --mirror reports one copy per image: 32 images and 32 copies.
  ASSERT_EQ(run("train --svm --folds 2 --mirror --manifest " + quoted(folder.file("sets.csv")) + " --out " +
                    quoted(folder.file("mirror.rkm")),
                &out, &err),
            0)
      << err;
  EXPECT_NE(err.find("train: 32 images and 32 copies"), std::string::npos) << err;

  // eval reports per set as well as overall.
  const std::string model = folder.file("m.rkm");
  // The model trained on both sets is evaluated on the same manifest, and eval must print a line
  // for each set.
  ASSERT_EQ(run("train --svm --folds 2 --manifest " + quoted(folder.file("sets.csv")) + " --out " + quoted(model), &out,
                &err),
            0)
      << err;
  ASSERT_EQ(run("eval --model " + quoted(model) + " --manifest " + quoted(folder.file("sets.csv")), &out, &err), 0)
      << err;
  EXPECT_NE(out.find("set a "), std::string::npos) << out;
  EXPECT_NE(out.find("set b "), std::string::npos) << out;

  // Refusals: one line, exit 1, and no model file left behind.
  const std::string refused = folder.file("refused.rkm");
  struct Case {
    std::string arguments;
    std::string mentions;
  };
  // All artificial images in one group are refused by both cv and train. 20 folds are more than
  // the 16 samples. The plain manifest has no set column for --leave-set-out. 3000 is outside the
  // --dpi range. 'tone' is named as the unknown family in the --ignore-families list.
  const Case cases[] = {
      {"cv --svm --manifest " + quoted(folder.file("one-replica.csv")), "too few artificial images to learn from"},
      {"cv --svm --folds 20 --manifest " + quoted(data + "/manifest.csv"), "16 samples are fewer than the 20 folds"},
      {"cv --svm --leave-set-out --manifest " + quoted(data + "/manifest.csv"), "set column"},
      {"train --svm --manifest " + quoted(folder.file("one-replica.csv")) + " --out " + quoted(refused),
       "too few artificial images to learn from"},
      {"cv --svm --dpi 3000 --manifest " + quoted(data + "/manifest.csv"), "--dpi"},
      {"train --svm --ignore-families grey-histogram,tone --manifest " + quoted(data + "/manifest.csv") + " --out " +
           quoted(refused),
       "unknown feature family 'tone'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, &out, &err), 1);
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(refused));
}

// Scores image by image: the CSV of held-out scores keeps every group in one
// split, and the list of groups judged wrong counts what the CSV shows.
TEST_F(ResolutionCommandsTest, ScoreTablesAndWrongGroupsAgreeWithWhatWasScored) {
  std::string out, err;
  const std::string data = folder.file("data");
  // Twelve fingers with two impressions each make 24 images, so the held-out CSV has 25 lines
  // including the header.
  ASSERT_EQ(run("synth --count 12 --impressions 2 --seed 4 --threads 2 --out " + quoted(data), &out, &err), 0) << err;
  const std::string manifest = data + "/manifest.csv";
  const std::string held = folder.file("held.csv");
  ASSERT_EQ(
      run("cv --svm --folds 2 --threads 2 --manifest " + quoted(manifest) + " --scores " + quoted(held), &out, &err), 0)
      << err;
  std::vector<std::string> rows = lines(text(held));
  ASSERT_EQ(rows.size(), 25u) << text(held);
  EXPECT_EQ(rows.front(), "file,label,set,group,split,svm");
  // Maps each group to the first split it was seen in. A later row of the same group must name
  // that same split.
  std::map<std::string, std::string> splitOfGroup;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream row(rows[i]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 6u) << rows[i];
    EXPECT_TRUE(cells[4] == "fold 1" || cells[4] == "fold 2") << rows[i];
    // emplace leaves an existing entry untouched, so `at` points at the first-seen split whether
    // or not the key is fresh.
    const auto [at, fresh] = splitOfGroup.emplace(cells[3], cells[4]);
    EXPECT_EQ(at->second, cells[4]) << "group " << cells[3] << " split over two folds";
    EXPECT_FALSE(cells[5].empty()) << rows[i];
  }
  // Twelve groups across 24 rows means each group holds both impressions of one finger.
  EXPECT_EQ(splitOfGroup.size(), 12u);

  // A model asked about the opposite labels judges every image wrong: every
  // group is listed with all its images, and the table's scores are the ones
  // `score` gives.
  const std::string model = folder.file("m.rkm");
  ASSERT_EQ(
      run("train --svm --folds 2 --threads 2 --manifest " + quoted(manifest) + " --out " + quoted(model), &out, &err),
      0)
      << err;
  const std::string scoresPath = folder.file("scores.csv");
  ASSERT_EQ(run("eval --svm --threads 2 --model " + quoted(model) + " --manifest " + quoted(manifest) + " --scores " +
                    quoted(scoresPath),
                &out, &err),
            0)
      << err;
  rows = lines(text(scoresPath));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows.front(), "file,label,set,group,svm");
  // Takes the file column of the first data row and rescores that file alone with `score`. Its
  // second tab field must equal the row's last CSV column, text for text.
  const std::string first = rows[1].substr(0, rows[1].find(','));
  ASSERT_EQ(run("score --svm --model " + quoted(model) + " " + quoted(first), &out, &err), 0) << err;
  EXPECT_EQ(field(out, 1), rows[1].substr(rows[1].rfind(',') + 1)) << out << rows[1];

  // Writes a manifest with every label inverted. Each group is named "finger" plus the part of the
  // file name before '_', so both impressions of a finger share a group.
  std::ifstream in(manifest);
  std::ofstream flipped(folder.file("flipped.csv"));
  std::string line;
  std::getline(in, line);
  flipped << "file,label,group\n";
  while (std::getline(in, line)) {
    const std::string file = data + "/" + line.substr(0, line.find(','));
    const bool live = line.substr(line.find(',') + 1, 1) == "1";
    const std::string name = file.substr(file.rfind('/') + 1);
    flipped << file << "," << (live ? 0 : 1) << ",finger " << name.substr(0, name.find('_')) << "\n";
  }
  flipped.close();
  ASSERT_EQ(
      run("eval --svm --model " + quoted(model) + " --manifest " + quoted(folder.file("flipped.csv")), &out, &err), 0)
      << err;
  // With inverted labels every group has an image judged wrong, so all 12 of 12 are counted.
  EXPECT_NE(out.find("groups most often wrong (12 of 12 groups have an image judged wrong):"), std::string::npos)
      << out;
  // Counts the listed group lines, each ending in "of 2 refused" or "of 2 accepted". Every one
  // must read "2 of 2", and only five such lines are printed even though all 12 groups are wrong.
  std::size_t listed = 0;
  for (const std::string& l : lines(out)) {
    if (l.find(" of 2 refused") != std::string::npos || l.find(" of 2 accepted") != std::string::npos) {
      EXPECT_NE(l.find("2 of 2"), std::string::npos) << l;
      ++listed;
    }
  }
  EXPECT_EQ(listed, 5u) << out;

  // A score table that cannot be written: one line, exit 1.
  EXPECT_EQ(run("eval --svm --model " + quoted(model) + " --manifest " + quoted(manifest) + " --scores " +
                    quoted(folder.file("missing/scores.csv")),
                &out, &err),
            1);
  EXPECT_EQ(lines(err).size(), 1u) << err;
  EXPECT_NE(err.find("missing/scores.csv"), std::string::npos) << err;
  // An empty value after --scores= is refused as a missing file name, not taken as a path.
  EXPECT_EQ(run("cv --svm --scores= --manifest " + quoted(manifest), &out, &err), 1);
  EXPECT_NE(err.find("--scores needs a file name"), std::string::npos) << err;
}

}  // namespace
}  // namespace ridgekit::tools
