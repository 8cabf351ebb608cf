// The `score`, `train` and `eval` commands, run as a user would run them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_runner.h"

namespace ridgekit::tools {
namespace {

namespace fs = std::filesystem;

class ModelCommandsTest : public testsupport::ToolTest {};

TEST_F(ModelCommandsTest, ScoreUsesTheBundledModelAndPrintsOneLinePerImage) {
  std::string out, err;
  const std::string live = source("docs/synthetic-live.png");
  const std::string cast = source("docs/synthetic-cast-replica.png");
  ASSERT_EQ(run("score " + quoted(live) + " " + quoted(cast), &out, &err), 0) << err;
  auto rows = lines(out);
  ASSERT_EQ(rows.size(), 2u) << out;
  EXPECT_EQ(rows[0].rfind(live + "\t", 0), 0u);
  EXPECT_EQ(rows[1].rfind(cast + "\t", 0), 0u);
  // Synthetic prints are judged by the simulated reader's model, trained on them.
  const std::string simulated = quoted(source("models/simulated.rkm"));
  ASSERT_EQ(run("score --model " + simulated + " " + quoted(live) + " " + quoted(cast), &out, &err), 0) << err;
  rows = lines(out);
  ASSERT_EQ(rows.size(), 2u) << out;
  EXPECT_EQ(rows[0].substr(rows[0].rfind('\t') + 1), "live");
  EXPECT_EQ(rows[1].substr(rows[1].rfind('\t') + 1), "artificial");
  ASSERT_EQ(run("score --svm --model " + simulated + " " + quoted(live), &out, &err), 0) << err;
  EXPECT_NE(out.find("\tlive"), std::string::npos);

  // Failures: one line naming what was wrong, exit 1.
  struct Case {
    std::string arguments;
    std::string mentions;
  };
  const Case cases[] = {
      {"score " + quoted(folder.file("missing.png")), "missing.png"},
      {"score --model " + quoted(folder.file("none.rkm")) + " " + quoted(live), "none.rkm"},
      {"score --model-key " + quoted(folder.file("none.key")) + " " + quoted(live), "none.key"},
      {"score", "IMAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments, &out, &err), 1);
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
  }
}

TEST_F(ModelCommandsTest, TrainWritesAModelThatScoreAndEvalUse) {
  std::string out, err;
  const std::string data = folder.file("data");
  ASSERT_EQ(run("synth --count 6 --seed 5 --threads 2 --out " + quoted(data), &out, &err), 0) << err;
  const std::string manifest = data + "/manifest.csv";
  const std::string model = folder.file("small.rkm");
  ASSERT_EQ(
      run("train --mlp --hidden 3 --epochs 5 --threads 2 --manifest " + quoted(manifest) + " --out " + quoted(model),
          &out, &err),
      0)
      << err;
  EXPECT_NE(err.find("MLP 254-3-1"), std::string::npos) << err;
  ASSERT_TRUE(fs::exists(model));
  // One thread gives the same file as two.
  const std::string single = folder.file("single.rkm");
  ASSERT_EQ(
      run("train --mlp --hidden 3 --epochs 5 --threads 1 --manifest " + quoted(manifest) + " --out " + quoted(single),
          &out, &err),
      0)
      << err;
  EXPECT_EQ(testsupport::readBytes(single), testsupport::readBytes(model));

  // Stumps join the networks as step units, and the report says what the
  // hidden layer is made of (24 images and their mirror images leave room
  // for cuts with 20 samples on either side).
  const std::string more = folder.file("more");
  ASSERT_EQ(run("synth --count 24 --seed 6 --threads 2 --out " + quoted(more), &out, &err), 0) << err;
  ASSERT_EQ(run("train --mlp --hidden 3 --epochs 5 --members 2 --stumps 10 --mirror --threads 2 --manifest " +
                    quoted(more + "/manifest.csv") + " --out " + quoted(folder.file("stumps.rkm")),
                &out, &err),
            0)
      << err;
  EXPECT_NE(err.find("(2 networks of 3 units and "), std::string::npos) << err;
  EXPECT_NE(err.find(" step units)"), std::string::npos) << err;
  EXPECT_EQ(run("train --mlp --stumps 4001 --manifest " + quoted(manifest) + " --out " + quoted(folder.file("no.rkm")),
                &out, &err),
            1);
  EXPECT_NE(err.find("--stumps"), std::string::npos) << err;

  ASSERT_EQ(run("score --model " + quoted(model) + " " + quoted(data + "/synth_000001.png"), &out, &err), 0) << err;
  EXPECT_EQ(lines(out).size(), 1u);
  // The file holds no SVM scorer.
  EXPECT_EQ(run("score --svm --model " + quoted(model) + " " + quoted(data + "/synth_000001.png"), &out, &err), 1);
  EXPECT_NE(err.find("SVM"), std::string::npos) << err;

  const std::string plot = folder.file("det.svg");
  ASSERT_EQ(
      run("eval --threads 2 --model " + quoted(model) + " --manifest " + quoted(manifest) + " --plot " + quoted(plot),
          &out, &err),
      0)
      << err;
  for (const char* figure : {"APCER glossy", "APCER worst", "BPCER", "ACE", "BPCER at APCER 5 %", "EER"}) {
    EXPECT_NE(out.find(figure), std::string::npos) << figure << "\n" << out;
  }
  EXPECT_NE(text(plot).find("<svg"), std::string::npos);

  // Too few images for the SVM's 5-fold grid search: refused, no file left.
  const std::string refused = folder.file("refused.rkm");
  EXPECT_EQ(run("train --svm --manifest " + quoted(manifest) + " --out " + quoted(refused), &out, &err), 1);
  EXPECT_EQ(lines(err).size(), 1u) << err;
  EXPECT_FALSE(fs::exists(refused));
}

}  // namespace
}  // namespace ridgekit::tools
