// The media control stand-in: devices opened on a media file by name,
// played, paused, resumed and stopped, their mode and position asked for,
// their video shown in a window.
//
// Two kinds of device stand behind a device id:
//   - the wave device: a ".WAV" file of PCM samples that our own reader
//     takes. Sound goes to the current audio sink (audio.h) and time is the
//     window system's clock, so tests move playing on with their clock.
//   - the stream device: every other kind the extension table admits (MIDI,
//     video, compressed sound), and a ".WAV" file our reader refuses (the
//     player's temporary ".WAV" copy of a stream may hold any media). It
//     plays through the system's media framework in real time: MIDI through
//     its synthesizer with the system's General MIDI sound font, video into
//     a window of our own window system, sound to the system's default
//     output, or to the framework's sink that QMK_MEDIA_AUDIO_SINK describes
//     (tests use "fakesink sync=true" or a "filesink location=...").
//
// What always holds:
//   1. A device id names one open device from MciOpen until MciClose; ids
//      are never reused in a process. Any other id answers
//      kMciErrInvalidDevice and changes nothing.
//   2. Open answers, never waits without bound: an extension outside the
//      table kMciErrNoDeviceForExtension; a name that is not there
//      kMciErrFileNotFound; a folder, a pipe or a device file
//      kMciErrInvalidFile at once (it is never opened, which would wait for
//      a writer); a file no device can play (garbage, cut short: the
//      player's own error) kMciErrInvalidFile. A stream device waits for
//      its player's answer, its error or its readiness, however long a busy
//      machine takes (a sound font loads for seconds); only a player that
//      gives none within MciOpenTimeout() (kMciOpenTimeoutMs, a minute,
//      unless set) answers kMciErrDeviceNotReady: a valid file is never
//      called invalid because the player was slow.
//      A wave device reads the whole file at open and does not keep it;
//      a stream device may read it while it plays (deleting the name is
//      harmless: the open file stays readable).
//   3. The mode is 524 + n: not ready, stopped, playing, recording, seeking,
//      paused, open. A device plays from its position to the end; at the
//      end it is stopped there. Stop keeps the position; play at the end
//      plays nothing.
//   4. Play and resume with wait return when the device has played to the
//      end. Resume is refused (kMciErrNotApplicable) unless the device is
//      paused; pause is refused unless it plays.
//   5. A failing command answers its error and leaves the device as it was.
//   6. Video: the frames are decoded on the framework's threads, which only
//      put them in a queue; the user-interface thread takes the newest one
//      from a timer of the video window and the window's paint draws it,
//      stretched to the client area. With no window given (MciWindow 0) the
//      device shows its own top-level window, sized to the video inside
//      the screen (the user moves it but does not size it) and captioned
//      with the file's name, when it plays; it stays after the clip's end
//      until it is closed or the device is; with a window
//      given, it draws into a child window filling that window's client
//      area. A device without video answers kMciErrUnsupported to
//      MciWindow, a handle that names no window kMciErrNoWindow. Closing
//      the device destroys the windows it made.
#pragma once

#include <cstdint>
#include <string_view>

namespace media {

constexpr uint32_t kMciModeNotReady = 524;
constexpr uint32_t kMciModeStop = 525;
constexpr uint32_t kMciModePlay = 526;
constexpr uint32_t kMciModeRecord = 527;
constexpr uint32_t kMciModeSeek = 528;
constexpr uint32_t kMciModePause = 529;
constexpr uint32_t kMciModeOpen = 530;

constexpr uint32_t kMciErrInvalidDevice = 257;
constexpr uint32_t kMciErrNoDeviceForExtension = 273;
constexpr uint32_t kMciErrUnsupported = 274;
constexpr uint32_t kMciErrFileNotFound = 275;
constexpr uint32_t kMciErrDeviceNotReady = 276;
constexpr uint32_t kMciErrInvalidFile = 296;
constexpr uint32_t kMciErrNotApplicable = 302;
constexpr uint32_t kMciErrNoWindow = 346;

constexpr uint32_t kMciOpenTimeoutMs = 60000;

// The window class of the video windows the stream devices make.
constexpr const char* kMciVideoClass = "QmkMciVideo";

// Opens a device on the file element (no device type: the extension
// chooses); deviceId is set on success.
uint32_t MciOpen(std::string_view element, uint32_t& deviceId);
uint32_t MciClose(uint32_t deviceId);
// How long an open waits for a player that hangs (rule 2); 0 sets
// kMciOpenTimeoutMs again.
void MciSetOpenTimeout(uint32_t ms);
uint32_t MciOpenTimeout();
uint32_t MciPlay(uint32_t deviceId, bool wait);
uint32_t MciStop(uint32_t deviceId);
uint32_t MciPause(uint32_t deviceId);
uint32_t MciResume(uint32_t deviceId, bool wait);
uint32_t MciStatusMode(uint32_t deviceId, uint32_t& mode);
// The position in milliseconds from the start.
uint32_t MciStatusPosition(uint32_t deviceId, uint32_t& ms);
// The video window (a window handle's id, 0: the device's own window).
uint32_t MciWindow(uint32_t deviceId, uint32_t window);

}  // namespace media
