// The model file the simulated reader's images are scored with. Synthetic
// prints are not real fingers: a model trained on real readers' images does
// not judge them, so the simulated reader names a model of its own, trained
// on synthetic prints (scripts/train-simulated-model) and bundled beside the
// default model.
#pragma once

namespace ridgekit::sim {

inline constexpr char kSimulatedReaderModel[] = "simulated.rkm";

}  // namespace ridgekit::sim
