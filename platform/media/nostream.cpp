// The stream device where the program was built without the system's media
// framework: no file but a PCM wave has a device, so every other one is
// answered as a file no device can play.
#include "platform/media/device.h"
#include "platform/media/mci.h"

namespace media {

std::unique_ptr<MciDevice> OpenStreamDevice(std::string_view, uint32_t& error) {
  error = kMciErrInvalidFile;
  return nullptr;
}

}  // namespace media
