// Reader status codes and the one rule that turns transport codes into them.
#pragma once

#include <cstdint>

#include "ridgekit/reader.h"

namespace ridgekit::reader {

// 0 -> 0, 1 -> 51, 2 -> 55, 4 -> 58, 8 -> 59, 9 -> 61, 10 -> 2; any other value unchanged.
int32_t MapTransportCode(int32_t transportCode);

}  // namespace ridgekit::reader
