// The stream device of the media control stand-in (see mci.h): a playbin of
// the system's media framework on one file, its sound to the system's
// output, its video to an application sink whose frames our own window
// system draws.
//
// What always holds:
//   1. The framework is started once per process, on the first open; its
//      plug-in registry is the user's.
//   2. Open waits for the stream to preroll (its first frame and sound
//      ready), reading the bus on the calling thread, until the player
//      answers: its error answers kMciErrInvalidFile; no answer within
//      MciOpenTimeout() (a player that hangs) kMciErrDeviceNotReady. Either
//      leaves nothing behind (the pipeline is stopped and released).
//      A demuxer that gives up on the file before it finds any stream (a
//      header cut short) answers kMciErrInvalidFile too, though the
//      framework's decoder bin may swallow its error: when the demuxer fails
//      while the bin is still linking it, the error never reaches the bus,
//      and nothing else ever does. So every kStallCheckMs of the wait the
//      pipeline is searched for such a demuxer: its streaming task, pulling
//      from the file, has stopped and it has made no output pad. A player
//      that is merely slow keeps its task running or has its outputs, and
//      is waited for to the deadline.
//   3. The framework's threads touch nothing of ours: the video sink keeps
//      only the newest decoded frame (one buffer, older ones dropped), the
//      bus keeps the messages. The user-interface thread reads both: the
//      video window's timer (every kFrameMs while playing), status and
//      play-with-wait calls. The only call-back, run as the framework adds
//      elements, names the sound font to the MIDI synthesizer.
//   4. The frame drawn is the newest one taken, kept as a top-down 32-bit
//      DIB (the sink converts every video to BGRx), so a repaint between
//      frames draws the same picture.
//   5. End of stream and errors while playing stop the device at the end:
//      mode stopped, position the length.
//   6. The audio sink is QMK_MEDIA_AUDIO_SINK's description when set, else
//      the system's default output; a sink that cannot start (no sound
//      device) is replaced by a fake sink that keeps time, so video plays
//      without a sound card. The outputs tried on the way say nothing on
//      the standard error stream (ALSA's messages are off, OpenAL's log
//      level is 0 unless ALSOFT_LOGLEVEL names one).
//   7. (Sanitizer builds) the leak checker is told of GLib's own start-up
//      block, which is kept to the end of the process.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/sanitizers.h"
#include "platform/gdi/dib.h"
#include "platform/media/audio.h"
#include "platform/media/device.h"
#include "platform/media/mci.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace media {

namespace {

constexpr win::UINT_PTR kFrameTimer = 1;
constexpr win::UINT kFrameMs = 15;
constexpr int kOwnWindowPlace = 32;
constexpr win::DWORD kOwnWindowStyle = win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX;
// playbin's flags: video, audio and software volume (no subtitles).
constexpr guint kPlayFlags = 0x1 | 0x2 | 0x10;
// How often an open that waits looks for a demuxer that gave up (rule 2).
constexpr gint64 kStallCheckMs = 50;

bool FrameworkReady() {
  static const bool ready = [] {
    // Rule 6, before the framework loads any output's library.
    QuietSoundService();
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    return gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  }();
  return ready;
}

// The General MIDI sound font of the system, "" when none is installed.
const std::string& SoundFont() {
  static const std::string font = [] {
    std::vector<std::string> dirs;
    for (const gchar* const* d = g_get_system_data_dirs(); *d; ++d) dirs.emplace_back(*d);
    dirs.emplace_back("/usr/share");
    for (const std::string& dir : dirs)
      for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "default-GM.sf3"}) {
        std::error_code error;
        const std::string path = dir + "/sounds/sf2/" + name;
        if (std::filesystem::is_regular_file(path, error)) return path;
      }
    return std::string();
  }();
  return font;
}

// Runs on the framework's threads (rule 3).
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer font) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fluiddec") == 0)
    g_object_set(element, "soundfont", static_cast<const char*>(font), nullptr);
}

// Rule 6: an owned reference to the audio sink.
GstElement* MakeAudioSink() {
  const char* described = std::getenv("QMK_MEDIA_AUDIO_SINK");
  GstElement* sink = described && *described ? gst_parse_bin_from_description(described, TRUE, nullptr)
                                             : gst_element_factory_make("autoaudiosink", nullptr);
  if (sink) {
    gst_object_ref_sink(sink);
    const bool starts = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(sink, GST_STATE_NULL);
    if (!starts) gst_object_unref(std::exchange(sink, nullptr));
  }
  if (!sink) {
    sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    g_object_set(sink, "sync", TRUE, nullptr);
  }
  return sink;
}

// Rule 2: the element makes output (a demuxer, a parser), yet has no
// output pad, and the task that pulls its input has stopped.
bool GaveUpWithoutStreams(GstElement* element) {
  GST_OBJECT_LOCK(element);
  const bool hasOutputs = element->numsrcpads > 0;
  GST_OBJECT_UNLOCK(element);
  if (hasOutputs) return false;
  bool makesOutput = false;
  for (const GList* t = gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element)); t; t = t->next)
    makesOutput = makesOutput || GST_PAD_TEMPLATE_DIRECTION(t->data) == GST_PAD_SRC;
  if (!makesOutput) return false;
  bool stopped = false;
  gst_element_foreach_sink_pad(
      element,
      [](GstElement*, GstPad* pad, gpointer found) -> gboolean {
        if (GST_PAD_MODE(pad) == GST_PAD_MODE_PULL && gst_pad_get_task_state(pad) == GST_TASK_PAUSED)
          *static_cast<bool*>(found) = true;
        return TRUE;
      },
      &stopped);
  return stopped;
}

// Rule 2: whether any element inside the bin gave up without streams.
bool AnyGaveUpWithoutStreams(GstBin* bin) {
  bool found = false;
  GstIterator* elements = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  for (bool done = false; !done && !found;) {
    switch (gst_iterator_next(elements, &item)) {
      case GST_ITERATOR_OK:
        found = GaveUpWithoutStreams(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC: gst_iterator_resync(elements); break;
      default: done = true; break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return found;
}

class StreamDevice;
// Never destroyed: a device left open at exit may outlive every static.
std::vector<StreamDevice*>& LiveDevices() {
  static auto& devices = *new std::vector<StreamDevice*>;
  return devices;
}

win::LRESULT VideoProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

class StreamDevice final : public MciDevice {
 public:
  StreamDevice() { LiveDevices().push_back(this); }
  ~StreamDevice() override {
    if (window_) DestroyVideoWindow();
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
    if (bus_) gst_object_unref(bus_);
    if (appsink_) gst_object_unref(appsink_);
    if (playbin_) gst_object_unref(playbin_);
    std::erase(LiveDevices(), this);
  }

  uint32_t Open(const std::string& path) {
    if (!FrameworkReady()) return kMciErrInvalidFile;
    title_ = std::filesystem::path(path).filename().string();
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    playbin_ = gst_element_factory_make("playbin", nullptr);
    appsink_ = gst_element_factory_make("appsink", nullptr);
    if (!uri || !playbin_ || !appsink_) {
      g_free(uri);
      return kMciErrInvalidFile;
    }
    gst_object_ref_sink(playbin_);
    gst_object_ref_sink(appsink_);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(appsink_, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "enable-last-sample",
                 FALSE, nullptr);
    gst_caps_unref(caps);
    GstElement* audio = MakeAudioSink();
    g_object_set(playbin_, "uri", uri, "audio-sink", audio, "video-sink", appsink_, "flags", kPlayFlags, nullptr);
    gst_object_unref(audio);
    g_free(uri);
    if (!SoundFont().empty())
      g_signal_connect(playbin_, "deep-element-added", G_CALLBACK(OnElementAdded),
                       const_cast<char*>(SoundFont().c_str()));
    bus_ = gst_element_get_bus(playbin_);
    if (const uint32_t error = Preroll()) return error;
    gint videos = 0;
    g_object_get(playbin_, "n-video", &videos, nullptr);
    video_ = videos > 0;
    if (video_) {
      if (GstSample* first = gst_app_sink_try_pull_preroll(GST_APP_SINK(appsink_), 0)) {
        StoreFrame(first);
        gst_sample_unref(first);
      }
    }
    return 0;
  }

  uint32_t Play(bool wait) override {
    Poll(0);
    if (ended_) return 0;
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return kMciErrInvalidFile;
    playing_ = true;
    paused_ = false;
    ShowVideo();
    if (wait) {
      while (playing_) {
        Poll(kFrameMs);
        if (TakeFrame() && window_) win::UpdateWindow(window_);
      }
    }
    return 0;
  }
  uint32_t Stop() override {
    Poll(0);
    if (playing_) gst_element_set_state(playbin_, GST_STATE_PAUSED);
    playing_ = paused_ = false;
    return 0;
  }
  uint32_t Pause() override {
    Poll(0);
    if (!playing_) return kMciErrNotApplicable;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    playing_ = false;
    paused_ = true;
    return 0;
  }
  uint32_t Resume(bool wait) override {
    Poll(0);
    if (!paused_) return kMciErrNotApplicable;
    return Play(wait);
  }
  uint32_t Mode() override {
    Poll(0);
    return playing_ ? kMciModePlay : paused_ ? kMciModePause : kMciModeStop;
  }
  uint64_t Position() override {
    Poll(0);
    gint64 at = 0;
    if (ended_ ? gst_element_query_duration(playbin_, GST_FORMAT_TIME, &at)
               : gst_element_query_position(playbin_, GST_FORMAT_TIME, &at))
      position_ = uint64_t(std::max<gint64>(at, 0)) / GST_MSECOND;
    return position_;
  }
  uint32_t Window(win::HWND window) override {
    if (!video_) return kMciErrUnsupported;
    if (window && !win::IsWindow(window)) return kMciErrNoWindow;
    if (window_) DestroyVideoWindow();
    target_ = window;
    if (target_ || playing_ || paused_) ShowVideo();
    return 0;
  }

  win::HWND VideoWindow() const { return window_; }

  // The video window's own messages.
  void OnTimer() {
    Poll(0);
    TakeFrame();
    if (!playing_) win::KillTimer(window_, kFrameTimer);
  }
  void OnPaint() {
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(window_, &ps);
    if (!dc) return;
    win::RECT client;
    win::GetClientRect(window_, &client);
    const bool drawn = !frame_.empty() && [&] {
      dc->SetStretchBltMode(win::COLORONCOLOR);
      return win::StretchDIBits(*dc, 0, 0, client.right, client.bottom, 0, 0, width_, height_, frame_, info_,
                                win::DIB_RGB_COLORS, win::SRCCOPY) != 0;
    }();
    if (!drawn) dc->PatBlt(0, 0, client.right, client.bottom, win::BLACKNESS);
    win::EndPaint(window_, &ps);
  }
  void OnDestroy() {
    win::KillTimer(window_, kFrameTimer);
    window_ = win::HWND();
  }

 private:
  // Rule 2: 0 when the stream is ready, else the MCI error.
  uint32_t Preroll() {
    const GstStateChangeReturn started = gst_element_set_state(playbin_, GST_STATE_PAUSED);
    if (started == GST_STATE_CHANGE_FAILURE) return kMciErrInvalidFile;
    if (started != GST_STATE_CHANGE_ASYNC) return 0;
    const gint64 deadline = g_get_monotonic_time() + gint64(MciOpenTimeout()) * 1000;
    GstMessage* msg = nullptr;
    while (!msg) {
      const gint64 left = deadline - g_get_monotonic_time();
      if (left <= 0) return kMciErrDeviceNotReady;
      msg = gst_bus_timed_pop_filtered(bus_, GstClockTime(std::min(left, kStallCheckMs * 1000)) * GST_USECOND,
                                       GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
      if (!msg && AnyGaveUpWithoutStreams(GST_BIN(playbin_))) return kMciErrInvalidFile;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(msg);
    gst_message_unref(msg);
    if (type == GST_MESSAGE_ERROR) return kMciErrInvalidFile;
    if (type == GST_MESSAGE_EOS) ended_ = true;
    return 0;
  }

  // Takes the end of the stream and errors from the bus (rule 5), waiting
  // at most ms for the first message.
  void Poll(win::UINT ms) {
    const auto kinds = GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    for (GstMessage* msg = gst_bus_timed_pop_filtered(bus_, GstClockTime(ms) * GST_MSECOND, kinds); msg;
         msg = gst_bus_pop_filtered(bus_, kinds)) {
      gst_message_unref(msg);
      ended_ = true;
      playing_ = paused_ = false;
    }
  }

  bool TakeFrame() {
    if (!video_) return false;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink_), 0);
    if (!sample) return false;
    StoreFrame(sample);
    gst_sample_unref(sample);
    if (window_) win::InvalidateRect(window_, nullptr, false);
    return true;
  }

  // Rule 4.
  void StoreFrame(GstSample* sample) {
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return;
    width_ = GST_VIDEO_FRAME_WIDTH(&frame);
    height_ = GST_VIDEO_FRAME_HEIGHT(&frame);
    const size_t row = size_t(width_) * 4;
    const auto* bits = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const size_t stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    frame_.resize(row * size_t(height_));
    for (int y = 0; y < height_; ++y) std::memcpy(&frame_[size_t(y) * row], bits + size_t(y) * stride, row);
    gst_video_frame_unmap(&frame);
    info_.fill(0);
    const auto put = [&](size_t at, uint32_t value, size_t bytes) {
      for (size_t i = 0; i < bytes; ++i) info_[at + i] = uint8_t(value >> (8 * i));
    };
    put(0, uint32_t(win::kBitmapInfoHeaderSize), 4);
    put(4, uint32_t(width_), 4);
    put(8, uint32_t(-height_), 4);
    put(12, 1, 2);
    put(14, 32, 2);
    put(20, uint32_t(frame_.size()), 4);
  }

  void ShowVideo() {
    if (!video_) return;
    if (!window_) {
      static const bool registered = [] {
        win::WNDCLASS wc;
        wc.lpfnWndProc = &VideoProc;
        wc.lpszClassName = kMciVideoClass;
        return win::RegisterClass(wc);
      }();
      (void)registered;
      if (target_) {
        if (!win::IsWindow(target_)) return;
        win::RECT client;
        win::GetClientRect(target_, &client);
        window_ = win::CreateWindowEx(0, kMciVideoClass, "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, client.right,
                                      client.bottom, target_, 0);
      } else {
        // No sizing frame: the window keeps the video's size, and the
        // display never stretches it over the screen as it does the
        // program's frame.
        window_ = win::CreateWindowEx(0, kMciVideoClass, title_, kOwnWindowStyle, kOwnWindowPlace, kOwnWindowPlace,
                                      width_, height_, win::HWND(), 0);
        if (window_) {
          // The frame around the client area comes on top of the video's
          // size; the whole window stays inside the screen.
          win::RECT client;
          win::GetClientRect(window_, &client);
          const int screenWidth = win::GetSystemMetrics(win::SM_CXSCREEN);
          const int screenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
          const int width = std::min(2 * width_ - client.right, screenWidth);
          const int height = std::min(2 * height_ - client.bottom, screenHeight);
          win::MoveWindow(window_, std::min(kOwnWindowPlace, screenWidth - width),
                          std::min(kOwnWindowPlace, screenHeight - height), width, height);
          win::ShowWindow(window_, win::SW_SHOW);
        }
      }
      if (!window_) return;
    }
    if (playing_) win::SetTimer(window_, kFrameTimer, kFrameMs);
  }

  void DestroyVideoWindow() {
    const win::HWND window = window_;
    OnDestroy();
    win::DestroyWindow(window);
  }

  GstElement* playbin_ = nullptr;
  GstElement* appsink_ = nullptr;
  GstBus* bus_ = nullptr;
  bool video_ = false;
  bool playing_ = false, paused_ = false, ended_ = false;
  uint64_t position_ = 0;
  std::string title_;  // the own window's caption: the file's name
  win::HWND target_;  // the window the video goes into; null: our own
  win::HWND window_;  // the video window made, while it lives
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> frame_;
  std::array<uint8_t, win::kBitmapInfoHeaderSize> info_{};
};

win::LRESULT VideoProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  const auto& live = LiveDevices();
  const auto it = std::find_if(live.begin(), live.end(), [&](StreamDevice* d) { return d->VideoWindow() == hwnd; });
  StreamDevice* device = it == live.end() ? nullptr : *it;
  if (device) {
    switch (msg) {
      case win::WM_TIMER:
        if (wParam == kFrameTimer) return device->OnTimer(), 0;
        break;
      case win::WM_PAINT: return device->OnPaint(), 0;
      case win::WM_ERASEBKGND: return 1;
      case win::WM_DESTROY: device->OnDestroy(); break;
      default: break;
    }
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

std::unique_ptr<MciDevice> OpenStreamDevice(std::string_view path, uint32_t& error) {
  auto device = std::make_unique<StreamDevice>();
  error = device->Open(std::string(path));
  if (error) device.reset();
  return device;
}

}  // namespace media

#if ZET_ADDRESS_SANITIZER
// GLib's library initializer keeps a block for the life of the process that
// the leak checker cannot see from any root; it is the one leak it names.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
#endif
