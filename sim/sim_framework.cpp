/*
 * Loads the framework module, resolves its five test exports and attaches simulated readers to it
 * as units. Each attached reader lives in a Link that owns the reader and its driver connection,
 * and the module gets the Link's address as the context of the static linkIoControl trampoline, so
 * the module's driver calls reach that connection. Links stay in links_ until reset(), which
 * clears the module's units before it destroys the Links.
 */
#include "sim/sim_framework.h"

#include "sim/sim_frame.h"
#include "sim/sim_optics.h"
#include "sim/sim_reader_bay.h"

namespace ridgekit::sim {

struct SimFramework::Link {
  std::shared_ptr<SimReader> reader;
  std::shared_ptr<platform::DeviceNodeConnection> connection;
};

SimFramework::SimFramework(std::string modulePath) : path_(std::move(modulePath)) {
  module_ = platform::loadLibrary(path_);
  addUnit_ = platform::libraryFunction<SimFrameworkAddUnitFn>(module_, kSimFrameworkAddUnitName);
  reset_ = platform::libraryFunction<SimFrameworkResetFn>(module_, kSimFrameworkResetName);
  failNext_ = platform::libraryFunction<SimFrameworkFailNextFn>(module_, kSimFrameworkFailNextName);
  counters_ = platform::libraryFunction<SimFrameworkCountersFn>(module_, kSimFrameworkCountersName);
  lastSend_ = platform::libraryFunction<SimFrameworkLastSendFn>(module_, kSimFrameworkLastSendName);
  // Any missing export leaves module_ null, so loaded() is false and attach returns nullptr. The
  // reset_() call below runs only for a complete module.
  if (addUnit_ == nullptr || reset_ == nullptr || failNext_ == nullptr || counters_ == nullptr ||
      lastSend_ == nullptr) {
    platform::freeLibrary(module_);
    module_ = nullptr;
    return;
  }
  reset_();
}

SimFramework::~SimFramework() {
  // The module forgets its units before links_ destroys the Links whose addresses it holds as
  // contexts.
  reset();
  platform::freeLibrary(module_);
}

int32_t SimFramework::linkIoControl(void* context, uint32_t code, const void* input, uint32_t inputSize, void* output,
                                    uint32_t outputSize, uint32_t* returned) {
  auto* link = static_cast<Link*>(context);
  uint32_t got = 0;
  const bool ok = link->connection->ioControl(code, input, inputSize, output, outputSize, &got);
  // On failure the count is reported as 0, whatever the connection wrote into got.
  if (returned != nullptr) *returned = ok ? got : 0;
  return ok ? 1 : 0;
}

std::shared_ptr<SimReader> SimFramework::attach(uint16_t index) {
  SimFrameworkUnitConfig unit;
  // Widening before adding keeps index 65535 from wrapping: it becomes unit 65536.
  unit.unitId = uint32_t{index} + 1;
  SimReaderConfig reader;
  reader.identifier = simReaderIdentifier(index);
  auto attached = attach(unit, reader);
  // A family reader carries its calibration record and its optics, as on the driver.
  if (attached) SimSensor::install(*attached, opticsForReader(index));
  return attached;
}

std::shared_ptr<SimReader> SimFramework::attach(const SimFrameworkUnitConfig& unit, SimReaderConfig reader) {
  if (!loaded()) return nullptr;
  auto link = std::make_unique<Link>();
  link->reader = std::make_shared<SimReader>(std::move(reader));
  link->connection = link->reader->connect();
  if (!link->connection) return nullptr;
  // When the module rejects the id, the local unique_ptr frees the Link and its reader, since the
  // module kept no pointer to it.
  if (addUnit_(unit.unitId, unit.manufacturer.c_str(), unit.model.c_str(), &SimFramework::linkIoControl, link.get()) !=
      0) {
    return nullptr;
  }
  // Each Link is held by a unique_ptr, so growing the vector never moves a Link whose address the
  // module holds.
  links_.push_back(std::move(link));
  return links_.back()->reader;
}

void SimFramework::reset() {
  if (reset_ != nullptr) reset_();
  links_.clear();
}

void SimFramework::failNext(const char* entryPoint, uint32_t count) {
  if (failNext_ != nullptr) failNext_(entryPoint, count);
}

SimFrameworkCounters SimFramework::counters() const {
  SimFrameworkCounters c{};
  if (counters_ != nullptr) counters_(&c);
  return c;
}

std::vector<uint8_t> SimFramework::lastSend() const {
  if (lastSend_ == nullptr) return {};
  // The first call, with no buffer, only asks for the size. The second copies that many bytes.
  std::vector<uint8_t> bytes(lastSend_(nullptr, 0));
  lastSend_(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

}  // namespace ridgekit::sim
