// End to end on the simulated reader: fingers captured through the capture loop and
// scored with the simulated reader's model: live fingers score live, replicas of every material
// score artificial.
#include "tools/sim_capture.h"

#include <gtest/gtest.h>

#include "scoring/bundled_model.h"
#include "scoring/mlp_scorer.h"
#include "scoring/scoring_context.h"
#include "sim/sim_model.h"
#include "tests/support/sim_fixture.h"

namespace ridgekit::tools {
namespace {

class SimCaptureScoring : public testsupport::SimFixture {
 protected:
  void SetUp() override {
    scoring::initScoring();
    ASSERT_EQ(scoring::loadModelFile(scoring::bundledModelPath(sim::kSimulatedReaderModel)), 0);
    ASSERT_EQ(session.open(0), 0);
  }
  void TearDown() override { scoring::releaseScoring(); }

  SimCaptureSession session;
};

TEST_F(SimCaptureScoring, LiveFingersScoreLiveAndReplicasArtificial) {
  // Two live fingers (even indices) and one replica of each material (glossy, cast, printed).
  for (const int32_t i : {0, 1, 2, 3, 5}) {
    const SimFingerSpec finger = evaluationFinger(3, i);
    const SimCaptureResult r = session.capture(finger, 2000, 50);
    ASSERT_EQ(r.status, 0) << "capture " << i << " (" << sim::materialName(finger.material) << ")";
    ASSERT_EQ(r.image.size(), 300u * 400u);
    const int32_t score = scoring::scoreImage(r.image.data(), 400, 300, scoring::kSelectMlp);
    if (sim::isLive(finger.material)) {
      EXPECT_GE(score, scoring::kScoreThreshold) << "live capture " << i;
    } else {
      EXPECT_LT(score, scoring::kScoreThreshold) << sim::materialName(finger.material) << " capture " << i;
    }
  }
}

}  // namespace
}  // namespace ridgekit::tools
