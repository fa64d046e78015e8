/*
 * Opens media devices by file name and keeps them in a process-wide map keyed by ids that only
 * grow, so an id is never reused. Each exported Mci call looks up its id and forwards to the
 * device, answering kMciErrInvalidDevice when the id is not there. The extension chooses the
 * device: a ".WAV" that ParseWave accepts becomes an in-memory WaveDevice, while every other
 * listed kind, and any wave the parser refuses, goes to OpenStreamDevice. WaveDevice runs no
 * thread of its own; each call first brings its position up to date from the window system's
 * clock, then sends samples to the current audio sink.
 */
#include "platform/media/mci.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/media/audio.h"
#include "platform/media/device.h"
#include "platform/win/clock.h"

namespace media {

namespace {

// A PCM wave file played through the current audio sink on the window
// system's clock.
class WaveDevice final : public MciDevice {
 public:
  WaveDevice(std::vector<uint8_t> image, const Wave& wave) : image_(std::move(image)), wave_(wave) {}

  // Update runs first so a device that has already reached the end counts as stopped; Start then
  // plays from position_, which plays nothing once position_ is at the end.
  uint32_t Play(bool wait) override {
    Update();
    if (playing_) CurrentAudioSink().Stop();
    Start(wait);
    return 0;
  }
  uint32_t Stop() override {
    Update();
    if (playing_) CurrentAudioSink().Stop();
    playing_ = paused_ = false;
    return 0;
  }
  uint32_t Pause() override {
    Update();
    if (!playing_) return kMciErrNotApplicable;
    // The sink is stopped, but position_ stays where Update left it, so Resume continues from that
    // point.
    CurrentAudioSink().Stop();
    playing_ = false;
    paused_ = true;
    return 0;
  }
  uint32_t Resume(bool wait) override {
    Update();
    if (!paused_) return kMciErrNotApplicable;
    Start(wait);
    return 0;
  }
  uint32_t Mode() override {
    Update();
    return playing_ ? kMciModePlay : paused_ ? kMciModePause : kMciModeStop;
  }
  uint64_t Position() override {
    Update();
    return position_;
  }
  uint32_t Window(win::HWND) override { return kMciErrUnsupported; }
  ~WaveDevice() override {
    Update();
    if (playing_) CurrentAudioSink().Stop();
  }

 private:
  uint64_t Length() const { return DurationMs(wave_.format, wave_.data.size()); }

  // A device that has played to the end is stopped there.
  void Update() {
    if (!playing_) return;
    const uint64_t now = win::CurrentClock().Now();
    // Example: started at clock 1000 with position 200 and Now 1500 gives 700; if Length is 600
    // the position is capped at 600 and playing stops.
    position_ = std::min(Length(), position_ + (now - startedAt_));
    startedAt_ = now;
    if (position_ >= Length()) playing_ = false;
  }

  void Start(bool wait) {
    paused_ = false;
    // Clamped so a position rounded past the samples cannot give an offset beyond the data.
    const uint64_t offset = std::min<uint64_t>(OffsetOfMs(wave_.format, position_), wave_.data.size());
    // At or past the end nothing is played and playing_ stays false.
    if (offset >= wave_.data.size()) return;
    const Wave rest{wave_.format, wave_.data.subspan(size_t(offset))};
    playing_ = true;
    // Set before Play, so a Play that waits moves the clock after startedAt_ is taken.
    startedAt_ = win::CurrentClock().Now();
    CurrentAudioSink().Play(rest, wait);
    // The sink returned only after all the remaining samples had played, so the device is stopped
    // at the end.
    if (wait) playing_ = false, position_ = Length();
  }

  std::vector<uint8_t> image_;
  Wave wave_;  // its span points into image_'s heap block, which a move keeps
  uint64_t position_ = 0;   // ms into the samples
  uint64_t startedAt_ = 0;  // clock time of the last start, while playing
  bool playing_ = false;
  bool paused_ = false;
};

// Never destroyed: a device left open at exit is not closed after the
// window system and the media framework may have gone.
std::map<uint32_t, std::unique_ptr<MciDevice>>& Devices() {
  static auto& devices = *new std::map<uint32_t, std::unique_ptr<MciDevice>>;
  return devices;
}
uint32_t lastId = 0;
// Read by the stream device's open through MciOpenTimeout.
uint32_t openTimeoutMs = kMciOpenTimeoutMs;

MciDevice* Find(uint32_t id) {
  const auto it = Devices().find(id);
  return it == Devices().end() ? nullptr : it->second.get();
}

// The extensions that have a device: wave sound, MIDI sequences, and what
// the system's video and compressed-sound devices play.
enum class Kind { kNone, kWave, kStream };

Kind KindOfExtension(std::string_view name) {
  static constexpr const char* kStreamExtensions[] = {
      "MID", "MIDI", "RMI", "AVI", "MPG", "MPEG", "MPE", "M1V", "MP2", "MPA", "MP3", "AU", "SND", "AIF",
      "AIFF", "AIFC", "WMA", "WMV", "ASF", "MOV", "MP4", "OGG", "OGV", "WEBM", "MKV", "FLAC"};
  const size_t dot = name.rfind('.');
  // The dot must be in the last path component, so "a.b/file" has no extension.
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) return Kind::kNone;
  std::string ext(name.substr(dot + 1));
  // Upper-cases ASCII letters only, so "x.wav" and "X.WAV" both match.
  for (char& c : ext) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (ext == "WAV") return Kind::kWave;
  for (const char* known : kStreamExtensions)
    if (ext == known) return Kind::kStream;
  return Kind::kNone;
}

// Whether the name is there as something other than a regular file: a pipe
// or a device, whose open would wait for a writer, or a directory.
bool IsNoRegularFile(std::string_view name) {
  std::error_code error;
  const auto type = std::filesystem::status(platform::ResolvePath(name), error).type();
  // A missing name or a failed status counts as regular here, so the open that follows answers
  // kMciErrFileNotFound.
  return !error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name) {
  platform::FileHandle file = platform::kNoFile;
  // Returns nothing if the open fails, the size cannot be read, or the read comes back short; once
  // opened, the file is always closed.
  if (platform::OpenFile(name, platform::kAccessRead | platform::kShareDenyNone, file) != 0) return {};
  uint64_t size = 0;
  size_t got = 0;
  std::vector<uint8_t> bytes;
  bool ok = platform::FileSize(file, size) == 0;
  if (ok) {
    bytes.resize(size_t(size));
    ok = platform::ReadAt(file, 0, bytes.data(), bytes.size(), got) == 0 && got == bytes.size();
  }
  platform::CloseFile(file);
  if (!ok) return {};
  return bytes;
}

std::unique_ptr<MciDevice> OpenDevice(std::string_view element, uint32_t& error) {
  const Kind kind = KindOfExtension(element);
  if (kind == Kind::kNone) return error = kMciErrNoDeviceForExtension, nullptr;
  // Checked before any open, so a pipe or device file is never opened and cannot block.
  if (IsNoRegularFile(element)) return error = kMciErrInvalidFile, nullptr;
  if (kind == Kind::kWave) {
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(element);
    if (!bytes) return error = kMciErrFileNotFound, nullptr;
    // A wave that ParseWave refuses falls through to the stream device.
    if (const std::optional<Wave> wave = ParseWave(*bytes)) return std::make_unique<WaveDevice>(std::move(*bytes), *wave);
  } else {
    platform::FileHandle file = platform::kNoFile;
    // Opened and closed only so that a file which cannot be opened answers kMciErrFileNotFound
    // before the framework starts.
    if (platform::OpenFile(element, platform::kAccessRead | platform::kShareDenyNone, file) != 0)
      return error = kMciErrFileNotFound, nullptr;
    platform::CloseFile(file);
  }
  return OpenStreamDevice(platform::ResolvePath(element), error);
}

}  // namespace

uint32_t MciOpen(std::string_view element, uint32_t& deviceId) {
  uint32_t error = 0;
  std::unique_ptr<MciDevice> device = OpenDevice(element, error);
  if (!device) return error;
  // An id is taken only after the device has opened, so a failed open uses up no id.
  deviceId = ++lastId;
  Devices().emplace(deviceId, std::move(device));
  return 0;
}

// 0 brings back the default of kMciOpenTimeoutMs.
void MciSetOpenTimeout(uint32_t ms) { openTimeoutMs = ms ? ms : kMciOpenTimeoutMs; }
uint32_t MciOpenTimeout() { return openTimeoutMs; }

uint32_t MciClose(uint32_t deviceId) {
  const auto it = Devices().find(deviceId);
  if (it == Devices().end()) return kMciErrInvalidDevice;
  Devices().erase(it);
  return 0;
}

uint32_t MciPlay(uint32_t deviceId, bool wait) {
  MciDevice* device = Find(deviceId);
  return device ? device->Play(wait) : kMciErrInvalidDevice;
}

uint32_t MciStop(uint32_t deviceId) {
  MciDevice* device = Find(deviceId);
  return device ? device->Stop() : kMciErrInvalidDevice;
}

uint32_t MciPause(uint32_t deviceId) {
  MciDevice* device = Find(deviceId);
  return device ? device->Pause() : kMciErrInvalidDevice;
}

uint32_t MciResume(uint32_t deviceId, bool wait) {
  MciDevice* device = Find(deviceId);
  return device ? device->Resume(wait) : kMciErrInvalidDevice;
}

uint32_t MciStatusMode(uint32_t deviceId, uint32_t& mode) {
  MciDevice* device = Find(deviceId);
  if (!device) return kMciErrInvalidDevice;
  mode = device->Mode();
  return 0;
}

uint32_t MciStatusPosition(uint32_t deviceId, uint32_t& ms) {
  MciDevice* device = Find(deviceId);
  if (!device) return kMciErrInvalidDevice;
  // Clamped to 32 bits: 5,000,000,000 ms answers UINT32_MAX.
  ms = uint32_t(std::min<uint64_t>(device->Position(), UINT32_MAX));
  return 0;
}

uint32_t MciWindow(uint32_t deviceId, uint32_t window) {
  MciDevice* device = Find(deviceId);
  // An id of 0 becomes a null handle, which the device takes to mean its own window.
  return device ? device->Window(win::HWND(window)) : kMciErrInvalidDevice;
}

}  // namespace media
