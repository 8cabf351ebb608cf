// The libusb backend behind platform/usb_backend.h.
#include "platform/usb_backend.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/device_node.h"
#include "platform/usb_reader_ids.h"
#include "platform/usb_reader_node.h"

namespace ridgekit::platform {
namespace {

using ContextPtr = std::shared_ptr<libusb_context>;
using DevicePtr = std::shared_ptr<libusb_device>;

constexpr uint8_t kVendorSpecificClass = 0xFF;
constexpr uint16_t kReaderIndices = 10;  // transport indices 0..9 are probed
// Without hot-plug events the attached devices are compared this often.
constexpr auto kRescanPeriod = std::chrono::seconds(1);
// The event loop wakes this often to take in hot-plug events and to notice a stop.
constexpr int kEventWaitUs = 100000;

DevicePtr refDevice(libusb_device* device) {
  return DevicePtr(libusb_ref_device(device), [](libusb_device* d) { libusb_unref_device(d); });
}

UsbResult mapError(int r) {
  switch (r) {
    case LIBUSB_SUCCESS:
      return UsbResult::Ok;
    case LIBUSB_ERROR_TIMEOUT:
      return UsbResult::Timeout;
    case LIBUSB_ERROR_PIPE:
      return UsbResult::Stall;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return UsbResult::NoDevice;
    case LIBUSB_ERROR_ACCESS:
      return UsbResult::Access;
    case LIBUSB_ERROR_BUSY:
      return UsbResult::Busy;
    case LIBUSB_ERROR_OVERFLOW:
      return UsbResult::Overflow;
    default:
      return UsbResult::Failed;
  }
}

std::string usbNodePath(uint8_t bus, uint8_t address) {
  char text[40];
  std::snprintf(text, sizeof text, "/dev/bus/usb/%03u/%03u", static_cast<unsigned>(bus),
                static_cast<unsigned>(address));
  return text;
}

std::string openProblemText(int r, const std::string& path) {
  if (r == LIBUSB_ERROR_ACCESS) {
    return "permission denied opening " + path +
           ": this user may not use the reader's USB node; install the udev rules file " + kUsbUdevRulesFile +
           " (README: Using a real reader on Linux) and plug the reader in again";
  }
  return "opening " + path + " failed: " + libusb_strerror(static_cast<libusb_error>(r));
}

// One open of a reader's USB device.
class LibusbIo : public UsbDeviceIo {
 public:
  LibusbIo(ContextPtr context, libusb_device_handle* handle, uint8_t interfaceNumber, uint8_t endpoint)
      : context_(std::move(context)), handle_(handle), interface_(interfaceNumber), endpoint_(endpoint) {}
  ~LibusbIo() override { libusb_close(handle_); }
  LibusbIo(const LibusbIo&) = delete;
  LibusbIo& operator=(const LibusbIo&) = delete;

  UsbResult control(bool in, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                    uint32_t timeoutMs, uint32_t* transferred) override {
    const auto type = static_cast<uint8_t>(static_cast<unsigned>(in ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT) |
                                           static_cast<unsigned>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                           static_cast<unsigned>(LIBUSB_RECIPIENT_DEVICE));
    const int r = libusb_control_transfer(handle_, type, request, value, index, data, length, timeoutMs);
    if (r < 0) return mapError(r);
    *transferred = static_cast<uint32_t>(r);
    return UsbResult::Ok;
  }

  UsbResult bulkIn(uint8_t* data, uint32_t length, uint32_t timeoutMs, uint32_t* transferred) override {
    int got = 0;
    const int r = libusb_bulk_transfer(handle_, endpoint_, data, static_cast<int>(length), &got, timeoutMs);
    *transferred = static_cast<uint32_t>(std::max(got, 0));
    return mapError(r);
  }

  // A kernel driver bound to the interface is detached only where libusb can do
  // so (and attached again at the release), so the reader is not taken from it
  // for good.
  UsbResult claimInterface() override {
    if (libusb_has_capability(LIBUSB_CAP_SUPPORTS_DETACH_KERNEL_DRIVER) != 0 &&
        libusb_kernel_driver_active(handle_, interface_) == 1) {
      if (libusb_detach_kernel_driver(handle_, interface_) != LIBUSB_SUCCESS) return UsbResult::Busy;
      detached_ = true;
    }
    const int r = libusb_claim_interface(handle_, interface_);
    if (r != LIBUSB_SUCCESS) reattach();
    return mapError(r);
  }

  UsbResult releaseInterface() override {
    const int r = libusb_release_interface(handle_, interface_);
    reattach();
    return mapError(r);
  }

 private:
  void reattach() {
    if (!detached_) return;
    libusb_attach_kernel_driver(handle_, interface_);
    detached_ = false;
  }

  ContextPtr context_;  // libusb ends after the last open device closes
  libusb_device_handle* handle_;
  uint8_t interface_;
  uint8_t endpoint_;
  bool detached_ = false;
};

struct Attached {
  DevicePtr device;
  UsbReaderInfo info;
  std::shared_ptr<UsbReaderNode> node;  // none when the device is not usable as a reader
};

// The reader interface: the first vendor-specific interface with a bulk IN endpoint.
struct ReaderInterface {
  uint8_t number = 0;
  uint8_t endpoint = 0;
  std::string problem;
};

ReaderInterface findReaderInterface(libusb_device* device) {
  ReaderInterface out;
  libusb_config_descriptor* config = nullptr;
  int r = libusb_get_active_config_descriptor(device, &config);
  if (r != LIBUSB_SUCCESS) r = libusb_get_config_descriptor(device, 0, &config);
  if (r != LIBUSB_SUCCESS) {
    out.problem =
        std::string("its configuration descriptor does not read: ") + libusb_strerror(static_cast<libusb_error>(r));
    return out;
  }
  bool vendorInterface = false;
  int firstClass = -1;
  for (int i = 0; i < config->bNumInterfaces && out.endpoint == 0; ++i) {
    if (config->interface[i].num_altsetting < 1) continue;
    const libusb_interface_descriptor& alt = config->interface[i].altsetting[0];
    if (firstClass < 0) firstClass = alt.bInterfaceClass;
    if (alt.bInterfaceClass != kVendorSpecificClass) continue;
    vendorInterface = true;
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[e];
      if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0 &&
          (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK) {
        out.number = alt.bInterfaceNumber;
        out.endpoint = ep.bEndpointAddress;
        break;
      }
    }
  }
  libusb_free_config_descriptor(config);
  char text[120];
  if (!vendorInterface) {
    std::snprintf(text, sizeof text, "no vendor-specific interface (class 0xFF); its first interface has class 0x%02X",
                  static_cast<unsigned>(firstClass < 0 ? 0 : firstClass));
    out.problem = firstClass < 0 ? "its configuration has no interface" : text;
  } else if (out.endpoint == 0) {
    out.problem = "its vendor-specific interface has no bulk IN endpoint";
  }
  return out;
}

void serialiseDescriptor(const libusb_device_descriptor& d, uint8_t (&out)[kDeviceDescriptorSize]) {
  const uint8_t bytes[kDeviceDescriptorSize] = {d.bLength,
                                                d.bDescriptorType,
                                                static_cast<uint8_t>(d.bcdUSB),
                                                static_cast<uint8_t>(d.bcdUSB >> 8),
                                                d.bDeviceClass,
                                                d.bDeviceSubClass,
                                                d.bDeviceProtocol,
                                                d.bMaxPacketSize0,
                                                static_cast<uint8_t>(d.idVendor),
                                                static_cast<uint8_t>(d.idVendor >> 8),
                                                static_cast<uint8_t>(d.idProduct),
                                                static_cast<uint8_t>(d.idProduct >> 8),
                                                static_cast<uint8_t>(d.bcdDevice),
                                                static_cast<uint8_t>(d.bcdDevice >> 8),
                                                d.iManufacturer,
                                                d.iProduct,
                                                d.iSerialNumber,
                                                d.bNumConfigurations};
  std::memcpy(out, bytes, sizeof bytes);
}

bool switchedOff() {
  const char* v = std::getenv("RIDGEKIT_USB_READERS");
  if (v == nullptr) return false;
  const std::string s(v);
  return s == "0" || s == "off" || s == "no" || s == "false";
}

class Backend {
 public:
  static Backend& instance() {
    static Backend* backend = new Backend();  // never destroyed: stopped at exit instead (below)
    return *backend;
  }

  void ensure() {
    if (active_.load(std::memory_order_acquire)) return;
    std::lock_guard life(lifecycle_);
    if (active_.load(std::memory_order_relaxed)) return;
    start();
    active_.store(true, std::memory_order_release);
  }

  void stop() {
    std::lock_guard life(lifecycle_);
    if (!active_.load(std::memory_order_relaxed)) return;
    if (thread_.joinable()) {
      stopping_ = true;
      libusb_interrupt_event_handler(context_.get());
      thread_.join();
      stopping_ = false;
    }
    if (hotplug_ != 0) {
      libusb_hotplug_deregister_callback(context_.get(), hotplug_);
      hotplug_ = 0;
    }
    {
      std::lock_guard lock(mutex_);
      for (Attached& a : attached_) {
        if (!a.node) continue;
        a.node->detach();
        unregisterDeviceNode(a.info.nodePath, a.node.get());
      }
      attached_.clear();
      nodes_.clear();
    }
    {
      std::lock_guard lock(pendingMutex_);
      pending_.clear();
    }
    context_.reset();
    problem_.clear();
    active_.store(false, std::memory_order_release);
  }

  std::vector<UsbReaderInfo> list() {
    ensure();
    std::vector<UsbReaderInfo> out;
    {
      std::lock_guard lock(mutex_);
      for (const Attached& a : attached_) {
        UsbReaderInfo info = a.info;
        if (a.node && info.problem.empty()) info.problem = a.node->openProblem();
        out.push_back(std::move(info));
      }
    }
    std::stable_sort(out.begin(), out.end(), [](const UsbReaderInfo& a, const UsbReaderInfo& b) {
      return static_cast<uint32_t>(a.index) < static_cast<uint32_t>(b.index);
    });
    return out;
  }

  std::string problem() {
    ensure();
    std::lock_guard life(lifecycle_);
    return problem_;
  }

 private:
  Backend() = default;

  static void stopAtExit() { instance().stop(); }

  void start() {
    if (switchedOff()) {
      problem_ = "the USB backend is switched off (RIDGEKIT_USB_READERS)";
      return;
    }
    // The node registry must outlive the backend's stop at exit: touch it before
    // the exit handler is registered, so it is destroyed after the handler ran.
    unregisterDeviceNode(std::string(), nullptr);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(stopAtExit); });

    libusb_context* raw = nullptr;
    const int r = libusb_init(&raw);
    if (r != LIBUSB_SUCCESS) {
      problem_ = std::string("libusb did not start: ") + libusb_strerror(static_cast<libusb_error>(r));
      return;
    }
    context_ = ContextPtr(raw, [](libusb_context* c) { libusb_exit(c); });
    hasHotplug_ = libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    if (hasHotplug_) {
      // Devices already attached arrive at once through the callback (on this thread).
      const int h = libusb_hotplug_register_callback(
          raw,
          static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
          LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
          &Backend::onHotplug, this, &hotplug_);
      if (h != LIBUSB_SUCCESS) {
        hasHotplug_ = false;
        hotplug_ = 0;
      }
    }
    if (hasHotplug_) {
      processPending();
    } else {
      rescan();
    }
    thread_ = std::thread([this] { run(); });
  }

  // Runs on libusb's event handling: only notes the event; the work happens
  // after the event handling returned (opening a device is not allowed inside).
  static int LIBUSB_CALL onHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    auto* backend = static_cast<Backend*>(self);
    std::lock_guard lock(backend->pendingMutex_);
    backend->pending_.emplace_back(refDevice(device), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0;
  }

  void run() {
    auto lastScan = std::chrono::steady_clock::now();
    while (!stopping_) {
      timeval wait{0, kEventWaitUs};
      libusb_handle_events_timeout_completed(context_.get(), &wait, nullptr);
      if (hasHotplug_) {
        processPending();
      } else if (std::chrono::steady_clock::now() - lastScan >= kRescanPeriod) {
        rescan();
        lastScan = std::chrono::steady_clock::now();
      }
    }
  }

  void processPending() {
    std::vector<std::pair<DevicePtr, bool>> events;
    {
      std::lock_guard lock(pendingMutex_);
      events.swap(pending_);
    }
    for (auto& [device, arrived] : events) {
      if (arrived) {
        arrive(device);
      } else {
        leave(device.get());
      }
    }
  }

  void rescan() {
    libusb_device** devices = nullptr;
    const ssize_t n = libusb_get_device_list(context_.get(), &devices);
    if (n < 0) return;
    std::vector<libusb_device*> present(devices, devices + n);
    std::vector<libusb_device*> gone;
    {
      std::lock_guard lock(mutex_);
      for (const Attached& a : attached_) {
        if (std::find(present.begin(), present.end(), a.device.get()) == present.end()) gone.push_back(a.device.get());
      }
    }
    for (libusb_device* d : gone) leave(d);
    for (libusb_device* d : present) arrive(refDevice(d));
    libusb_free_device_list(devices, 1);
  }

  void arrive(const DevicePtr& device) {
    std::lock_guard lock(mutex_);
    for (const Attached& a : attached_) {
      if (a.device == device) return;  // already known (listed by a scan and an event)
    }
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device.get(), &d) != LIBUSB_SUCCESS) return;
    if (!isUsbReaderId(d.idVendor, d.idProduct)) return;

    Attached a;
    a.device = device;
    a.info.bus = libusb_get_bus_number(device.get());
    a.info.address = libusb_get_device_address(device.get());
    a.info.vendorId = d.idVendor;
    a.info.productId = d.idProduct;
    a.info.release = d.bcdDevice;
    a.info.port = std::to_string(a.info.bus);
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device.get(), ports, sizeof ports);
    for (int i = 0; i < depth; ++i) a.info.port += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    const std::string devicePath = usbNodePath(a.info.bus, a.info.address);

    const ReaderInterface iface = findReaderInterface(device.get());
    if (!iface.problem.empty()) {
      a.info.problem = "not used as a reader: " + iface.problem;
      attached_.push_back(std::move(a));
      return;
    }
    uint8_t raw[kDeviceDescriptorSize];
    serialiseDescriptor(d, raw);
    const ContextPtr context = context_;
    // The node serves the device from before it is registered, so no open finds it empty.
    const auto prepare = [&](const std::shared_ptr<UsbReaderNode>& node) {
      const std::weak_ptr<UsbReaderNode> weakNode = node;
      node->attach(raw,
                   [context, device, iface, weakNode, devicePath](uint32_t* error) -> std::unique_ptr<UsbDeviceIo> {
                     libusb_device_handle* handle = nullptr;
                     const int r = libusb_open(device.get(), &handle);
                     const auto n = weakNode.lock();
                     if (r != LIBUSB_SUCCESS) {
                       *error = usbResultError(mapError(r));
                       if (n) n->setOpenProblem(openProblemText(r, devicePath));
                       return nullptr;
                     }
                     if (n) n->setOpenProblem(std::string());
                     return std::make_unique<LibusbIo>(context, handle, iface.number, iface.endpoint);
                   });
    };
    std::shared_ptr<UsbReaderNode> node = placeNode(a.info, prepare);
    if (!node) {
      a.info.problem = "not used as a reader: all ten reader indices are taken";
      attached_.push_back(std::move(a));
      return;
    }
    a.node = node;
    a.info.index = node->index();
    a.info.nodePath = readerNodePath(node->index());

    // The serial number is read once, at arrival; a device that does not open
    // (no permission) shows why in the listing.
    libusb_device_handle* handle = nullptr;
    const int r = libusb_open(device.get(), &handle);
    if (r != LIBUSB_SUCCESS) {
      node->setOpenProblem(openProblemText(r, devicePath));
    } else {
      if (d.iSerialNumber != 0) {
        unsigned char serial[128] = {};
        const int n = libusb_get_string_descriptor_ascii(handle, d.iSerialNumber, serial, sizeof serial - 1);
        if (n > 0) a.info.serial.assign(reinterpret_cast<const char*>(serial), static_cast<std::size_t>(n));
      }
      libusb_close(handle);
    }
    attached_.push_back(std::move(a));
  }

  // The node for a reader: the one it had on this port before, when that index is
  // still free, or a new one at the lowest free index; prepared (attached to the
  // device), then registered. nullptr when every index is taken.
  template <typename Prepare>
  std::shared_ptr<UsbReaderNode> placeNode(const UsbReaderInfo& info, const Prepare& prepare) {
    for (const auto& node : nodes_) {
      if (node->attached() || node->port() != info.port || node->vendorId() != info.vendorId ||
          node->productId() != info.productId) {
        continue;
      }
      prepare(node);
      if (registerDeviceNodeIfFree(readerNodePath(node->index()), node)) return node;
      node->detach();
    }
    for (uint16_t index = 0; index < kReaderIndices; ++index) {
      const bool ours = std::any_of(nodes_.begin(), nodes_.end(),
                                    [&](const auto& n) { return n->index() == index && n->attached(); });
      if (ours) continue;
      auto node = std::make_shared<UsbReaderNode>(index, info.port);
      prepare(node);
      if (!registerDeviceNodeIfFree(readerNodePath(index), node)) continue;
      std::erase_if(nodes_, [&](const auto& n) { return n->index() == index; });
      nodes_.push_back(node);
      return node;
    }
    return nullptr;
  }

  void leave(libusb_device* device) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(attached_.begin(), attached_.end(), [&](const Attached& a) { return a.device.get() == device; });
    if (it == attached_.end()) return;
    if (it->node) {
      it->node->detach();
      unregisterDeviceNode(it->info.nodePath, it->node.get());
    }
    attached_.erase(it);
  }

  std::mutex lifecycle_;  // start and stop
  std::atomic<bool> active_{false};
  std::string problem_;
  ContextPtr context_;
  bool hasHotplug_ = false;
  libusb_hotplug_callback_handle hotplug_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;  // the devices and nodes
  std::vector<Attached> attached_;
  std::vector<std::shared_ptr<UsbReaderNode>> nodes_;  // every node made, those of departed readers too

  std::mutex pendingMutex_;
  std::vector<std::pair<DevicePtr, bool>> pending_;  // hot-plug events not yet taken in
};

}  // namespace

bool usbBackendAvailable() { return true; }
void ensureUsbReaders() { Backend::instance().ensure(); }
void stopUsbReaders() { Backend::instance().stop(); }
std::vector<UsbReaderInfo> usbReaders() { return Backend::instance().list(); }
std::string usbBackendProblem() { return Backend::instance().problem(); }

}  // namespace ridgekit::platform
