// The process's scoring context held for one command: initialised when made and
// released at the end of its scope, whichever way the command ends (error texts
// read in a return expression are read before the release).
#pragma once

#include "scoring/scoring_context.h"

namespace ridgekit::tools {

class ScoringSession {
 public:
  ScoringSession() { scoring::initScoring(); }
  ~ScoringSession() { scoring::releaseScoring(); }
  ScoringSession(const ScoringSession&) = delete;
  ScoringSession& operator=(const ScoringSession&) = delete;
};

}  // namespace ridgekit::tools
