// The devices behind the media control stand-in (mci.h): one object per
// open device id, each kind playing in its own way.
//
// What always holds:
//   1. Every call runs on the user-interface thread; a device may run
//      threads of its own, but none of them calls the window system.
//   2. A call that fails answers its MCI error and leaves the device as it
//      was; the mode is one of the kMciMode values.
//   3. Positions and lengths are milliseconds from the start of the media.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win/winuser.h"

namespace media {

class MciDevice {
 public:
  virtual ~MciDevice() = default;
  virtual uint32_t Play(bool wait) = 0;
  virtual uint32_t Stop() = 0;
  virtual uint32_t Pause() = 0;
  virtual uint32_t Resume(bool wait) = 0;
  virtual uint32_t Mode() = 0;
  virtual uint64_t Position() = 0;
  // The window video is drawn into; null: the device's own window.
  virtual uint32_t Window(win::HWND window) = 0;
};

// A device over the system's media framework for a regular file (any kind
// it recognises by content), or null with the MCI error in `error`.
std::unique_ptr<MciDevice> OpenStreamDevice(std::string_view path, uint32_t& error);

}  // namespace media
