// The steps of a detector calibration: where the finger lies in the window,
// whether the brightness level is right, the mask and the quality threshold,
// and the strongest step between frame rows.
#pragma once

#include <cstdint>

#include "detect/detector_state.h"

namespace ridgekit::detect {

// Width of the finger area in the calibration window of `frame` (the state's frame size);
// sets windowCentre and windowRow and fills `reference`. 0 when no span was found (nothing set).
int32_t FindFingerSpan(DetectorState& state, const uint8_t* frame);

// 0 when width `width` suits level `level`, -1 to give up, else the level to try next.
int32_t BrightnessAdvice(int32_t deviceType, int32_t sensorKind, int32_t width, int32_t level, int32_t tries);

int32_t LevelThreshold(const DetectorState& state, int32_t width, int32_t level);

// Marks the mask pixels the frame check examines; returns the mask width.
int32_t BuildMask(DetectorState& state, int32_t width, int32_t centre, int32_t row, int32_t level);

// Largest change between neighbouring rows of the mean grey (in percent) at the frame's left and
// right fifths; its row goes to `row` when given.
int32_t MaxRowStep(int32_t width, int32_t height, const uint8_t* frame, int32_t* row);

// Whether frames of this size hold the calibration window (at `rowOffset`) and every place the
// quality strip may take.
bool FrameFitsWindows(int32_t width, int32_t height, int32_t rowOffset);

}  // namespace ridgekit::detect
