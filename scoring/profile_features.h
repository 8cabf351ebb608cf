// Grey-level profiles along the skeleton curves and their wavelet energies.
#pragma once

#include <cstdint>
#include <vector>

namespace ridgekit::scoring {

inline constexpr int kProfileEntries = 14;
inline constexpr int kWaveletTaps = 16;
inline constexpr int kWaveletLevels = 5;

// Wavelet decomposition of a profile, each entry as it goes to the features:
// the (mean magnitude, variance) of each level's details, then the mean
// magnitude and variance of the last approximations.
void waveletStatistics(const std::vector<int64_t>& profile, int32_t* out12);

// Mean and variance of the input grey values walked along the curves of
// skeleton `bit` (8 or 32), then the wavelet statistics: 14 entries.
// Raises code 3 when the lists cannot be allocated.
void profileStatistics(const uint8_t* input, uint8_t* work, int32_t rows, int32_t cols, uint8_t bit, int32_t* out);

const int32_t* waveletHighTaps();
const int32_t* waveletLowTaps();

}  // namespace ridgekit::scoring
