/*
 * Finds readers by opening each transport index in turn and describing those that open, then
 * copies their identifiers into a process-wide array of ten records that callers read through a
 * pointer.
 */
#include "reader/enumeration.h"

#include <cstring>

#include "reader/reader_family.h"
#include "transport/transport_factory.h"

namespace ridgekit::reader {
namespace {

DeviceInfo gEnumerationList[ReaderEnumerationCapacity];
// Pins each record at 20 bytes and the list at ten records, the size the memset and
// EnumerationList callers rely on.
static_assert(sizeof(DeviceInfo) == 20 && sizeof(gEnumerationList) == 200);

}  // namespace

int32_t Probe(transport::DeviceTransport& t, uint32_t index, transport::TransportDescription* out) {
  if (index == AnyReaderIndex || index >= kProbedIndices) {
    bool found = false;
    for (uint32_t i = 0; i < kProbedIndices; ++i) {
      const int32_t r = t.OpenReader(static_cast<uint16_t>(i), false);
      // Each trial open is closed at once, success or not, so the search leaves no claim behind.
      t.CloseReader();
      if (r == 0) {
        index = i;
        found = true;
        break;
      }
    }
    if (!found) return ReaderStatusNotFound;
  }
  int32_t r = t.OpenReader(static_cast<uint16_t>(index), false);
  if (r == 0) r = t.Describe(out);
  t.CloseReader();
  return r == 0 ? ReaderStatusOk : ReaderStatusNotFound;
}

std::vector<transport::TransportDescription> ListReaders() {
  std::vector<transport::TransportDescription> found;
  const auto t = transport::CreateTransport();
  if (!t) return found;
  for (uint32_t i = 0; i < kProbedIndices; ++i) {
    transport::TransportDescription d{};
    if (Probe(*t, i, &d) == ReaderStatusOk) found.push_back(d);
  }
  return found;
}

int32_t RunEnumeration() {
  std::memset(gEnumerationList, 0, sizeof gEnumerationList);
  int32_t count = 0;
  for (const auto& d : ListReaders()) {
    DeviceInfo& info = gEnumerationList[count];
    // position is the record's slot counted from 0, not the transport index; e.g. readers at
    // indices 2 and 5 get positions 0 and 1.
    info.position = count;
    std::memcpy(info.identifier, d.identifier, sizeof info.identifier);
    ++count;
  }
  return count;
}

const DeviceInfo* EnumerationList() { return gEnumerationList; }

}  // namespace ridgekit::reader
