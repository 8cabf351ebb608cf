// Simulated readers served by the simulated biometric framework.
//
// The framework is a module of its own (see framework_module/); this object
// loads it, keeps it loaded (so the library's binding and unbinding do not reset
// it), and attaches simulated readers to it as units. Each unit reaches its
// reader through one driver connection; the readers are not device nodes, so the
// direct transport does not see them. Tests point the library at the module with
// platform::setFrameworkLibraryPath(path()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "sim/sim_framework_abi.h"
#include "sim/sim_reader.h"

namespace ridgekit::sim {

// The module files, from the build.
inline constexpr const char* kSimFrameworkModulePath = RIDGEKIT_SIM_FRAMEWORK_MODULE;
// Without the unit list and its free.
inline constexpr const char* kSimFrameworkNoUnitsModulePath = RIDGEKIT_SIM_FRAMEWORK_NO_UNITS_MODULE;
// Without unit lock, unlock and the control operation.
inline constexpr const char* kSimFrameworkNoControlModulePath = RIDGEKIT_SIM_FRAMEWORK_NO_CONTROL_MODULE;

struct SimFrameworkUnitConfig {
  uint32_t unitId = 1;
  std::string manufacturer = kSimFrameworkManufacturer;
  std::string model = kSimFrameworkModel;
};

class SimFramework {
 public:
  // Loads the module and clears whatever an earlier user left in it.
  explicit SimFramework(std::string modulePath = kSimFrameworkModulePath);
  // Clears the module's units and state, then lets it go.
  ~SimFramework();
  SimFramework(const SimFramework&) = delete;
  SimFramework& operator=(const SimFramework&) = delete;

  bool loaded() const { return module_ != nullptr; }
  const std::string& path() const { return path_; }

  // A family reader as the unit answering to reader index (unit id index + 1),
  // with the identifier SimReaderBay gives that index.
  std::shared_ptr<SimReader> attach(uint16_t index);
  // Any reader behind any unit; nullptr when the module is not loaded or the id is taken.
  std::shared_ptr<SimReader> attach(const SimFrameworkUnitConfig& unit, SimReaderConfig reader);
  // Detaches every unit and forgets sessions, locks, faults and counters.
  void reset();

  // The next count calls of the named framework entry point fail.
  void failNext(const char* entryPoint, uint32_t count = 1);
  SimFrameworkCounters counters() const;
  // The send buffer of the last control operation.
  std::vector<uint8_t> lastSend() const;

 private:
  struct Link;
  static int32_t linkIoControl(void* context, uint32_t code, const void* input, uint32_t inputSize, void* output,
                               uint32_t outputSize, uint32_t* returned);

  std::string path_;
  platform::LibraryHandle module_ = nullptr;
  SimFrameworkAddUnitFn addUnit_ = nullptr;
  SimFrameworkResetFn reset_ = nullptr;
  SimFrameworkFailNextFn failNext_ = nullptr;
  SimFrameworkCountersFn counters_ = nullptr;
  SimFrameworkLastSendFn lastSend_ = nullptr;
  std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace ridgekit::sim
