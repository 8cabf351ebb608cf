/*
 * Simulates USB readers for tests run under umockdev's preload library: each device gets a udev
 * record with a sysfs descriptor blob, and is then either served by an ioctl handler that answers
 * usbdevfs requests through a sim reader's device-node connection, or handed to umockdev with a
 * pcap recording to replay. In the handler, control URBs are answered when submitted and bulk URBs
 * only when reaped, and every URB waits in a per-device queue until its client reaps it. While
 * recording is on, each submit and each completion is appended as a usbmon record, and
 * writeRecording puts a pcap file header in front of them. Per-device state is shared between the
 * umockdev callbacks and the public setters and is guarded by the device's mutex.
 */
#include "tests/usb/usb_testbed.h"

// clang-format off
#include <linux/ioctl.h>
#include <linux/types.h>
#include <linux/usbdevice_fs.h>
// clang-format on
#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace ridgekit::testing_support {
namespace {

// These request codes are passed to the reader connection's ioControl: vendor control transfers,
// bulk reads, claim and release each go through one of them.
constexpr uint32_t kControlIoctl = 0x222059;
constexpr uint32_t kBulkIoctl = 0x22204E;
constexpr uint32_t kClaimIoctl = 0x222088;
constexpr uint32_t kReleaseIoctl = 0x22208C;
// IN endpoint 1. Only bulk URBs sent to this address reach the reader, and the endpoint descriptor
// is emitted only when the spec asks for bulkIn.
constexpr uint8_t kBulkInEndpoint = 0x81;
constexpr int kUrbControl = USBDEVFS_URB_TYPE_CONTROL;
constexpr int kUrbBulk = USBDEVFS_URB_TYPE_BULK;

// Writes two uppercase digits per byte, so {18, 1} becomes "1201". This is the form used for the
// "H: descriptors=" line of the udev record.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    out += two;
  }
  return out;
}

// Little-endian, as USB descriptors require: 0x0200 is pushed as 00 02.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// Device, configuration, interface and endpoint descriptors as sysfs shows them.
std::vector<uint8_t> descriptorsOf(const UsbTestDevice& d) {
  std::vector<uint8_t> v = {18, 1};
  put16(v, 0x0200);
  v.insert(v.end(), {0xFF, 0xFF, 0xFF, 64});
  put16(v, d.vendorId);
  put16(v, d.productId);
  put16(v, d.release);
  // Gives iManufacturer 1, iProduct 2, an iSerialNumber of 3 only when a serial exists (0
  // otherwise), and one configuration. complete answers only string index 0 and index 3, so a
  // request for string 1 or 2 is stalled.
  v.insert(v.end(), {1, 2, static_cast<uint8_t>(d.serial.empty() ? 0 : 3), 1});
  const uint8_t endpoints = d.bulkIn ? 2 : 1;
  v.insert(v.end(), {9, 2});
  // wTotalLength counts the configuration, interface and endpoint descriptors. With bulkIn that is
  // 9 + 9 + 7 * 2 = 32 bytes; without it, 9 + 9 + 7 = 25.
  put16(v, static_cast<uint16_t>(9 + 9 + 7 * endpoints));
  v.insert(v.end(), {1, 1, 0, 0x80, 50});
  v.insert(v.end(), {9, 4, 0, 0, endpoints, d.interfaceClass, 0xFF, 0xFF, 0});
  if (d.bulkIn) {
    v.insert(v.end(), {7, 5, kBulkInEndpoint, 2});
    put16(v, 512);
    v.push_back(0);
  }
  v.insert(v.end(), {7, 5, 0x02, 2});  // a bulk OUT endpoint the reader does not use
  put16(v, 512);
  v.push_back(0);
  // A descriptorCut inside the blob truncates it to that many bytes. Zero, or any value at or past
  // the full size, leaves the blob whole.
  if (d.descriptorCut > 0 && d.descriptorCut < v.size()) v.resize(d.descriptorCut);
  return v;
}

// usbmon's memory-mapped record header, as umockdev's pcap replay reads it.
#pragma pack(push, 1)
struct UsbmonHeader {
  uint64_t id;
  uint8_t eventType;
  uint8_t transferType;
  uint8_t endpoint;
  uint8_t device;
  uint16_t bus;
  char setupFlag;
  char dataFlag;
  int64_t tsSec;
  int32_t tsUsec;
  int32_t status;
  uint32_t urbLength;
  uint32_t dataLength;
  uint8_t setup[8];
  int32_t interval;
  int32_t startFrame;
  uint32_t transferFlags;
  uint32_t descriptors;
};
#pragma pack(pop)
// The record layout umockdev reads depends on this packing: any padding or added field would shift
// every record written by recordPacket.
static_assert(sizeof(UsbmonHeader) == 64);

}  // namespace

// One submitted URB. The urb and buffer references are taken on submit and dropped on reap, on
// client close or in the testbed destructor. done is set once the URB has been answered (control
// at submit, discard, unplug), so a later reap does not answer it again. id pairs the submit and
// completion records.
struct Urb {
  UMockdevIoctlClient* client = nullptr;
  UMockdevIoctlData* urb = nullptr;     // referenced
  UMockdevIoctlData* buffer = nullptr;  // referenced
  bool done = false;
  uint64_t id = 0;
};

struct UsbTestbed::Device {
  UsbTestDevice spec;
  std::string sysfs;
  std::string node;
  std::shared_ptr<sim::SimReader> reader;
  UMockdevIoctlBase* handler = nullptr;

  std::mutex mutex;
  // One connection per open of the node, made only when the device has a reader. A client with no
  // entry gets no vendor or bulk answers.
  std::map<UMockdevIoctlClient*, std::shared_ptr<platform::DeviceNodeConnection>> connections;
  std::deque<Urb> urbs;
  bool unplugged = false;
  // Bytes removed from each IN vendor control answer, set by answerControlShort.
  uint32_t controlShortBy = 0;
  bool bulkOverflow = false;
  bool recording = false;
  uint64_t nextUrbId = 1;
  std::vector<uint8_t> recorded;
  // Advances one millisecond per recorded packet and gives the record timestamps.
  int64_t recordClock = 0;

  std::shared_ptr<platform::DeviceNodeConnection> connectionOf(UMockdevIoctlClient* client) {
    const auto it = connections.find(client);
    return it == connections.end() ? nullptr : it->second;
  }

  // Records only while recording is on. Tick 1500 gives tsSec 1 and tsUsec 500000. The four words
  // before the header are the pcap per-packet header: seconds, microseconds, and the captured and
  // original length, both 64 plus the data bytes. dataFlag is 0 when data follows and '<' when
  // none does.
  void recordPacket(const Urb& u, char event, const uint8_t* data, uint32_t dataLength) {
    if (!recording) return;
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(u.urb->data);
    UsbmonHeader h{};
    h.id = u.id;
    h.eventType = static_cast<uint8_t>(event);
    h.transferType = urb->type;
    h.endpoint = urb->endpoint;
    h.device = spec.address;
    h.bus = 1;
    h.setupFlag = '-';
    h.dataFlag = dataLength > 0 ? 0 : '<';
    ++recordClock;
    h.tsSec = recordClock / 1000;
    h.tsUsec = static_cast<int32_t>(recordClock % 1000 * 1000);
    if (urb->type == kUrbControl) {
      const uint8_t* setup = u.buffer->data;
      if (event == 'S') {
        h.setupFlag = 0;
        std::memcpy(h.setup, setup, 8);
      }
      if (setup[0] & 0x80) h.endpoint = 0x80;  // the kernel shows the direction; libusb sends 0
    }
    if (event == 'S') {
      // On submit the setup packet is not counted as payload: a control URB with buffer_length 8 +
      // 64 records urbLength 64.
      h.urbLength = static_cast<uint32_t>(urb->buffer_length - (urb->type == kUrbControl ? 8 : 0));
    } else {
      h.status = urb->status;
      h.urbLength = static_cast<uint32_t>(urb->actual_length);
    }
    h.dataLength = dataLength;
    const uint32_t size = sizeof h + dataLength;
    const uint32_t record[4] = {static_cast<uint32_t>(h.tsSec), static_cast<uint32_t>(h.tsUsec), size, size};
    const auto* r = reinterpret_cast<const uint8_t*>(record);
    recorded.insert(recorded.end(), r, r + sizeof record);
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    recorded.insert(recorded.end(), hb, hb + sizeof h);
    if (dataLength > 0) recorded.insert(recorded.end(), data, data + dataLength);
  }

  // Answers one URB as the device would.
  void complete(Urb& u) {
    // Results are reset before anything is decided, so every return path leaves either a status or
    // a length that belongs to this answer.
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
    uint8_t* buffer = u.buffer->data;
    u.done = true;
    urb->status = 0;
    urb->actual_length = 0;
    if (unplugged) {
      urb->status = -ENODEV;
      return;
    }
    const auto connection = connectionOf(u.client);
    if (urb->type == kUrbControl) {
      const uint8_t type = buffer[0];
      const bool in = (type & 0x80) != 0;
      // wLength, little-endian in bytes 6 and 7 of the setup packet; the data stage starts right
      // after the 8 setup bytes.
      const auto length = static_cast<uint16_t>(buffer[6] | buffer[7] << 8);
      uint8_t* data = buffer + 8;
      bool ok = false;
      uint32_t answered = 0;
      // Vendor requests only. The 10-byte header carries the direction, bRequest and the wValue
      // and wIndex bytes in setup-packet order.
      if ((type & 0x60) == 0x40 && connection) {
        const uint8_t header[10] = {
            static_cast<uint8_t>(in ? 1 : 0), 2, 0, 0, buffer[1], 0, buffer[2], buffer[3], buffer[4], buffer[5]};
        ok = connection->ioControl(kControlIoctl, header, sizeof header, data, length, &answered);
        // An OUT transfer reports its whole wLength as sent, whatever answered held after the
        // call.
        answered = in ? answered : length;
        // For example, an answer of 20 bytes with controlShortBy 4 reports 16. A shortfall at or
        // above the answer reports 0.
        if (ok && in) answered = answered > controlShortBy ? answered - controlShortBy : 0;
      } else if (type == 0x80 && buffer[1] == 6 && buffer[3] == 3) {
        // GET_DESCRIPTOR (string): the language list, or the serial number.
        std::vector<uint8_t> s;
        // Each serial character becomes a little-endian UTF-16 unit with a zero high byte, so "AB"
        // is answered as {6, 3, 'A', 0, 'B', 0}.
        if (buffer[2] == 0) {
          s = {4, 3, 0x09, 0x04};
        } else if (buffer[2] == 3 && !spec.serial.empty()) {
          s = {static_cast<uint8_t>(2 + 2 * spec.serial.size()), 3};
          for (char c : spec.serial) s.insert(s.end(), {static_cast<uint8_t>(c), 0});
        }
        if (!s.empty()) {
          // The answer is cut to wLength, so a host that first asks for 2 bytes gets only the
          // length and type.
          answered = std::min<uint32_t>(length, static_cast<uint32_t>(s.size()));
          std::memcpy(data, s.data(), answered);
          ok = true;
        }
      }
      if (ok) {
        urb->actual_length = static_cast<int>(answered);
      } else {
        urb->status = -EPIPE;  // the device stalls the request
      }
      return;
    }
    // Any URB failing these tests falls through to the stall at the end: bulk to another endpoint,
    // a spec without bulkIn, or a client with no connection.
    if (urb->type == kUrbBulk && urb->endpoint == kBulkInEndpoint && spec.bulkIn && connection) {
      if (bulkOverflow) {
        urb->status = -EOVERFLOW;
        return;
      }
      const uint8_t input[4] = {0, 0, 0, 0};
      uint32_t got = 0;
      if (connection->ioControl(kBulkIoctl, input, sizeof input, buffer, static_cast<uint32_t>(urb->buffer_length),
                                &got)) {
        urb->actual_length = static_cast<int>(got);
      } else {
        urb->status = -EPIPE;
      }
      return;
    }
    urb->status = -EPIPE;
  }

  // Runs once per open of the node. The weak reference ties cleanup to the lifetime of the client
  // object.
  static void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* d = static_cast<Device*>(self);
    std::lock_guard lock(d->mutex);
    if (d->reader) d->connections[client] = d->reader->connect();
    // umockdev emits no signal when a device node is closed; the client object
    // it made for the open goes then.
    g_object_weak_ref(G_OBJECT(client), &Device::onClosed, d);
  }

  // Drops the client's connection and releases the references of every URB it left queued,
  // answered or not.
  static void onClosed(gpointer self, GObject* object) {
    auto* client = reinterpret_cast<UMockdevIoctlClient*>(object);
    auto* d = static_cast<Device*>(self);
    std::lock_guard lock(d->mutex);
    d->connections.erase(client);
    for (auto it = d->urbs.begin(); it != d->urbs.end();) {
      if (it->client != client) {
        ++it;
        continue;
      }
      g_object_unref(it->urb);
      g_object_unref(it->buffer);
      it = d->urbs.erase(it);
    }
  }

  static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* d = static_cast<Device*>(self);
    std::lock_guard lock(d->mutex);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The argument size comes from the size field encoded in the request number. Resolving it maps
    // that much of the caller's memory so it can be read and written.
    const gsize size = (request >> _IOC_SIZESHIFT) & ((1u << _IOC_SIZEBITS) - 1);
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
    if (data == nullptr) {
      g_clear_error(&error);
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return TRUE;
    }
    const auto answer = [&](long result, int err) {
      umockdev_ioctl_client_complete(client, result, err);
      return TRUE;
    };
    // After an unplug only reaps go on, so URBs already completed with ENODEV can still be
    // collected. Every other request fails with ENODEV.
    if (d->unplugged && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY) return answer(-1, ENODEV);
    const auto connection = d->connectionOf(client);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES:
        // The same as umockdev's replay claims, so libusb cuts transfers into the
        // same URBs when recording and when replaying.
        *reinterpret_cast<uint32_t*>(data->data) = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        return answer(0, 0);
      case USBDEVFS_GETDRIVER:
        return answer(-1, ENODATA);  // no kernel driver is bound
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE: {
        const bool claim = request == USBDEVFS_CLAIMINTERFACE;
        uint32_t got = 0;
        // Without a reader connection, claim and release simply succeed. A refused claim reports
        // EBUSY and a refused release EINVAL.
        if (!connection) return answer(0, 0);
        if (connection->ioControl(claim ? kClaimIoctl : kReleaseIoctl, nullptr, 0, nullptr, 0, &got)) {
          return answer(0, 0);
        }
        return answer(-1, claim ? EBUSY : EINVAL);
      }
      // Accepted and otherwise ignored.
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESET:
      case USBDEVFS_RESETEP:
        return answer(0, 0);
      case USBDEVFS_SUBMITURB: {
        auto* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
        Urb u;
        u.client = client;
        // The transfer buffer is resolved through the URB's buffer pointer for buffer_length
        // bytes. For control URBs this includes the 8 setup bytes.
        u.buffer = umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer),
                                               static_cast<gsize>(urb->buffer_length), &error);
        if (u.buffer == nullptr) {
          g_clear_error(&error);
          return answer(-1, EFAULT);
        }
        u.urb = static_cast<UMockdevIoctlData*>(g_object_ref(data));
        g_object_ref(u.buffer);
        u.id = d->nextUrbId++;
        // Direction comes from bit 7 of bmRequestType for control and from the endpoint address
        // for bulk. Only OUT submits record their payload.
        const bool out = urb->type == kUrbControl ? (u.buffer->data[0] & 0x80) == 0 : (urb->endpoint & 0x80) == 0;
        const uint32_t outLength = static_cast<uint32_t>(urb->buffer_length) - (urb->type == kUrbControl ? 8u : 0u);
        d->recordPacket(u, 'S', u.buffer->data + (urb->type == kUrbControl ? 8 : 0), out ? outLength : 0);
        // Control transfers are answered at once; bulk data is taken when reaped,
        // so the URBs queued behind a short packet stay unanswered, as on a real bus.
        if (urb->type == kUrbControl) d->complete(u);
        // Control URBs are queued even though they are already answered, so a reap hands them back
        // in submission order.
        d->urbs.push_back(u);
        return answer(0, 0);
      }
      case USBDEVFS_DISCARDURB: {
        // The argument is the caller's URB address, matched against client_addr. Only an
        // unanswered URB of this client is discarded; it is marked ENOENT and stays queued until
        // reaped. With no match the request fails with EINVAL.
        const gulong address = *reinterpret_cast<gulong*>(arg->data);
        for (Urb& u : d->urbs) {
          if (u.client == client && u.urb->client_addr == address && !u.done) {
            auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
            urb->status = -ENOENT;
            urb->actual_length = 0;
            u.done = true;
            return answer(0, 0);
          }
        }
        return answer(-1, EINVAL);
      }
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        // Takes the oldest queued URB of this client and answers a bulk one now. Both reap
        // requests behave alike: with nothing queued they return at once. set_ptr hands the caller
        // its own URB address back before the references are dropped.
        for (auto it = d->urbs.begin(); it != d->urbs.end(); ++it) {
          if (it->client != client) continue;
          Urb u = *it;
          d->urbs.erase(it);
          if (!u.done) d->complete(u);
          auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
          const bool in = urb->type == kUrbControl ? (u.buffer->data[0] & 0x80) != 0 : (urb->endpoint & 0x80) != 0;
          d->recordPacket(u, 'C', u.buffer->data + (urb->type == kUrbControl ? 8 : 0),
                          in ? static_cast<uint32_t>(urb->actual_length) : 0);
          umockdev_ioctl_data_set_ptr(data, 0, u.urb);
          g_object_unref(u.urb);
          g_object_unref(u.buffer);
          return answer(0, 0);
        }
        return answer(-1, d->unplugged ? ENODEV : EAGAIN);
      default:
        return answer(-1, ENOTTY);
    }
  }
};

// Devices are held by unique_ptr, so the Device addresses given to umockdev as callback data stay
// fixed when the vector grows.
struct UsbTestbed::Impl {
  UMockdevTestbed* testbed = nullptr;
  std::vector<std::unique_ptr<Device>> devices;
};

// Throws unless LD_PRELOAD names umockdev's preload library, before any testbed is made.
UsbTestbed::UsbTestbed() : impl_(std::make_unique<Impl>()) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
    throw std::runtime_error("not running under umockdev's preload library (LD_PRELOAD=libumockdev-preload.so.0)");
  }
  impl_->testbed = umockdev_testbed_new();
  // libusb looks for the usbfs folder when it starts, also before any device is there.
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  g_mkdir_with_parents((std::string(root) + "/dev/bus/usb").c_str(), 0755);
  g_free(root);
}

// The handler is detached before its last reference goes, and only then are the queued URB
// references released. Replayed devices have no handler and are skipped.
UsbTestbed::~UsbTestbed() {
  for (auto& d : impl_->devices) {
    if (d->handler == nullptr) continue;
    umockdev_testbed_detach_ioctl(impl_->testbed, d->node.c_str(), nullptr);
    g_object_unref(d->handler);
    std::lock_guard lock(d->mutex);
    for (Urb& u : d->urbs) {
      g_object_unref(u.urb);
      g_object_unref(u.buffer);
    }
    d->urbs.clear();
    d->connections.clear();
  }
  g_object_unref(impl_->testbed);
}

// Port 2 and address 5 give /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2 and
// /dev/bus/usb/001/005, with DEVNUM=005 and dev=189:5. substr(4) drops "/sys" and substr(5) drops
// "/dev/" for the P: and N: lines.
void UsbTestbed::addDevice(Device& device, bool withHandler) {
  Device* d = &device;
  const UsbTestDevice& spec = d->spec;
  char text[64];
  std::snprintf(text, sizeof text, "/devices/pci0000:00/0000:00:14.0/usb1/1-%u", static_cast<unsigned>(spec.port));
  d->sysfs = std::string("/sys") + text;
  std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03u", static_cast<unsigned>(spec.address));
  d->node = text;
  char ids[64];
  std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", spec.vendorId, spec.productId);
  const std::string record =
      std::string("P: ") + d->sysfs.substr(4) + "\nN: " + d->node.substr(5) + "\nE: DEVNAME=" + d->node +
      "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\n" + "E: DEVNUM=" + d->node.substr(d->node.size() - 3) +
      "\nE: MAJOR=189\nE: MINOR=" + std::to_string(spec.address) +
      "\nE: SUBSYSTEM=usb\nA: busnum=1\nA: devnum=" + std::to_string(spec.address) +
      "\nA: speed=480\nA: bConfigurationValue=1\nA: dev=189:" + std::to_string(spec.address) +
      "\nA: devpath=" + std::to_string(spec.port) + "\n" + ids + "H: descriptors=" + hex(descriptorsOf(spec)) + "\n";
  GError* error = nullptr;
  if (withHandler) {
    // In place before the device is announced, so no open of it misses the handler.
    d->handler = umockdev_ioctl_base_new();
    g_signal_connect(d->handler, "handle-ioctl", G_CALLBACK(&Device::onIoctl), d);
    g_signal_connect(d->handler, "client-connected", G_CALLBACK(&Device::onConnected), d);
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, d->node.c_str(), d->handler, &error)) {
      const std::string message = error->message;
      g_clear_error(&error);
      throw std::runtime_error("umockdev refused the ioctl handler: " + message);
    }
  }
  // Adding the device announces it (an "add" event).
  if (!umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
    const std::string message = error->message;
    g_clear_error(&error);
    throw std::runtime_error("umockdev refused the device: " + message);
  }
}

// The device has no handler, and umockdev replays the recording against its sysfs path. The device
// is kept only if loading succeeds, and the returned index shares one numbering with add.
int UsbTestbed::addReplayed(const UsbTestDevice& spec, const std::string& recording) {
  auto d = std::make_unique<Device>();
  d->spec = spec;
  addDevice(*d, false);
  GError* error = nullptr;
  if (!umockdev_testbed_load_pcap(impl_->testbed, d->sysfs.c_str(), recording.c_str(), &error)) {
    const std::string message = error->message;
    g_clear_error(&error);
    throw std::runtime_error("umockdev refused the recording " + recording + ": " + message);
  }
  impl_->devices.push_back(std::move(d));
  return static_cast<int>(impl_->devices.size() - 1);
}

// Index of the new device, used by every per-device call. The reader is shared with the handler's
// connections.
int UsbTestbed::add(const UsbTestDevice& spec, std::shared_ptr<sim::SimReader> reader) {
  auto d = std::make_unique<Device>();
  d->spec = spec;
  d->reader = std::move(reader);
  addDevice(*d, true);
  impl_->devices.push_back(std::move(d));
  return static_cast<int>(impl_->devices.size() - 1);
}

// Under the lock, marks the device unplugged and completes its pending URBs with ENODEV so later
// reaps return them. Then it detaches the reader, sends the remove event and removes the device.
// The entry stays in the vector, so other indices keep their meaning.
void UsbTestbed::remove(int device) {
  Device& d = *impl_->devices.at(static_cast<std::size_t>(device));
  {
    std::lock_guard lock(d.mutex);
    d.unplugged = true;
    for (Urb& u : d.urbs) {
      if (!u.done) d.complete(u);
    }
  }
  if (d.reader) d.reader->setDetached(true);
  umockdev_testbed_uevent(impl_->testbed, d.sysfs.c_str(), "remove");
  umockdev_testbed_remove_device(impl_->testbed, d.sysfs.c_str());
}

// at() throws std::out_of_range for an index that add or addReplayed never returned.
std::string UsbTestbed::devicePath(int device) const {
  return impl_->devices.at(static_cast<std::size_t>(device))->node;
}
std::string UsbTestbed::sysfsPath(int device) const {
  return impl_->devices.at(static_cast<std::size_t>(device))->sysfs;
}
std::string UsbTestbed::rootDir() const {
  gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
  std::string out = root;
  g_free(root);
  return out;
}

// Takes effect for control answers given after this call; the lock is the one the ioctl callbacks
// hold.
void UsbTestbed::answerControlShort(int device, uint32_t missingBytes) {
  Device& d = *impl_->devices.at(static_cast<std::size_t>(device));
  std::lock_guard lock(d.mutex);
  d.controlShortBy = missingBytes;
}

void UsbTestbed::overflowBulk(int device, bool on) {
  Device& d = *impl_->devices.at(static_cast<std::size_t>(device));
  std::lock_guard lock(d.mutex);
  d.bulkOverflow = on;
}

void UsbTestbed::record(int device, bool on) {
  Device& d = *impl_->devices.at(static_cast<std::size_t>(device));
  std::lock_guard lock(d.mutex);
  d.recording = on;
}

// Writes the words in host byte order, and the magic number lets a reader tell which order that
// is. The snapshot length 0x40000 is 262144 bytes. An empty recording yields a header-only file.
// Returns false if the open, either write or the close fails.
bool UsbTestbed::writeRecording(int device, const std::string& path) const {
  Device& d = *impl_->devices.at(static_cast<std::size_t>(device));
  std::lock_guard lock(d.mutex);
  // The classic pcap file header: version 2.4, link type 220 (usbmon, memory-mapped).
  const uint32_t header[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 0x40000u, 220};
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(header, sizeof header, 1, f) == 1;
  if (!d.recorded.empty()) ok = ok && std::fwrite(d.recorded.data(), d.recorded.size(), 1, f) == 1;
  return std::fclose(f) == 0 && ok;
}

}  // namespace ridgekit::testing_support
