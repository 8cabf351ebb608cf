/*
 * Translates transport result codes into reader status codes, with one fixed case per known code.
 */
#include "reader/status_codes.h"

#include "transport/transport_codes.h"

namespace ridgekit::reader {

int32_t MapTransportCode(int32_t code) {
  switch (code) {
    case transport::kTransportOk:
      return ReaderStatusOk;
    case transport::kRequestFailed:
      return ReaderStatusRequestFailed;
    case transport::kDriverFailed:
      return ReaderStatusNotFound;
    case 4:
      return ReaderStatusTransport4;
    case transport::kClaimedByOther:
      return ReaderStatusBusy;
    case transport::kNotSupported:
      return ReaderStatusNotSupported;
    case transport::kQueryByteFailed:
      return ReaderStatusFailed;
    default:
      // A code with no case is returned unchanged, so the caller may receive a raw transport
      // value.
      return code;
  }
}

}  // namespace ridgekit::reader
