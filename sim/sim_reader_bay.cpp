/*
 * Keeps up to kSimReaderSlots simulated readers, each in the slot matching its transport index,
 * and publishes each one under the platform's reader node path for that index. Attaching to an
 * occupied slot detaches the old reader first. The destructor detaches every slot, so no node
 * outlives the bay.
 */
#include "sim/sim_reader_bay.h"

#include <cstdio>

#include "platform/device_node.h"

namespace ridgekit::sim {

SimReaderBay::~SimReaderBay() { detachAll(); }

std::string simReaderIdentifier(uint16_t index) {
  char text[16];
  // The index is zero-padded to ten digits, so index 3 gives "RKSIM0000000003"; five letters, ten
  // digits and the terminator exactly fill the 16 bytes.
  std::snprintf(text, sizeof text, "RKSIM%010u", static_cast<unsigned>(index));
  return text;
}

std::shared_ptr<SimReader> SimReaderBay::attach(uint16_t index, SimReaderConfig config) {
  if (index >= kSimReaderSlots) return nullptr;
  detach(index);
  auto reader = std::make_shared<SimReader>(std::move(config));
  readers_[index] = reader;
  platform::registerDeviceNode(platform::readerNodePath(index), reader);
  return reader;
}

std::shared_ptr<SimReader> SimReaderBay::attach(uint16_t index) {
  SimReaderConfig config;
  config.identifier = simReaderIdentifier(index);
  auto reader = attach(index, config);
  if (reader) sensors_[index] = SimSensor::install(*reader, opticsForReader(index));
  return reader;
}

void SimReaderBay::detach(uint16_t index) {
  if (index >= kSimReaderSlots || !readers_[index]) return;
  platform::unregisterDeviceNode(platform::readerNodePath(index));
  readers_[index]->setDetached(true);
  readers_[index].reset();
  sensors_[index].reset();
}

void SimReaderBay::detachAll() {
  for (uint16_t i = 0; i < kSimReaderSlots; ++i) detach(i);
}

std::shared_ptr<SimSensor> SimReaderBay::sensorAt(uint16_t index) const {
  return index < kSimReaderSlots ? sensors_[index] : nullptr;
}

std::shared_ptr<SimReader> SimReaderBay::at(uint16_t index) const {
  return index < kSimReaderSlots ? readers_[index] : nullptr;
}

}  // namespace ridgekit::sim
