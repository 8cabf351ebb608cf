// Probing transport indices and listing the attached readers.
#pragma once

#include <cstdint>
#include <vector>

#include "ridgekit/reader.h"
#include "transport/device_transport.h"
#include "transport/transport_description.h"

namespace ridgekit::reader {

// Opens (without keeping a claim) the reader at index, or with AnyReaderIndex or
// any index above 9 the first of 0..9 that opens, and describes it. 0, or 55 when
// nothing opens or the description fails. The transport is closed afterwards.
int32_t Probe(transport::DeviceTransport& transport, uint32_t index, transport::TransportDescription* out);

// Every reader the transport can open and describe, in index order; no vendor or
// product check. Empty when no transport can be made.
std::vector<transport::TransportDescription> ListReaders();

// Runs the enumeration into the process-wide list: clears all ten records, fills
// one per reader found and returns how many.
int32_t RunEnumeration();
// The process-wide EnumerationList (ten records); valid until the next enumeration.
const DeviceInfo* EnumerationList();

}  // namespace ridgekit::reader
