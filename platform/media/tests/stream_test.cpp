// The stream device: MIDI and video through the media framework, the files
// it cannot play, and video drawn into windows of our own window system.
// Sound goes to the framework's fake or file sink (QMK_MEDIA_AUDIO_SINK),
// save in the one test of the default output, which plays nothing.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/gdi/png.h"
#include "platform/gdi/raster.h"
#include "platform/media/mci.h"
#include "platform/media/tests/clip.h"
#include "platform/media/tests/midi.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

using mediatest::WriteMidi;

class StreamTest : public zettest::UiTest {
 protected:
  static void SetUpTestSuite() {
    // One plug-in registry for every run, not one per test's cache folder.
    const auto registry = std::filesystem::temp_directory_path() / ("qmk-gst-registry-" + std::to_string(::getuid()) + ".bin");
    ::setenv("GST_REGISTRY", registry.c_str(), 0);
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  }
  void SetUp() override {
    UiTest::SetUp();
    ::setenv("QMK_MEDIA_AUDIO_SINK", "fakesink sync=true", 1);
    dir_ = platform::testing::MakeTempFolder("stream_test");
  }
  void TearDown() override {
    ::unsetenv("QMK_MEDIA_AUDIO_SINK");
    std::filesystem::remove_all(dir_);
    UiTest::TearDown();
  }
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  std::string WriteClip(const std::string& name, const char* pattern, int frames) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(mediatest::WriteClip(path, pattern, frames));
    return path;
  }
  uint32_t Mode(uint32_t id) {
    uint32_t mode = 0;
    EXPECT_EQ(media::MciStatusMode(id, mode), 0u);
    return mode;
  }
  uint32_t Position(uint32_t id) {
    uint32_t ms = 0;
    EXPECT_EQ(media::MciStatusPosition(id, ms), 0u);
    return ms;
  }
  // Sends the sound of the devices opened from now on to a file of 16-bit
  // samples at path.
  static void SoundInto(const std::string& path) {
    ::setenv("QMK_MEDIA_AUDIO_SINK", ("audioconvert ! audio/x-raw,format=S16LE ! filesink location=" + path).c_str(), 1);
  }
  // How many of the 16-bit samples in the file are loud (not silence).
  static size_t LoudSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes samples((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t loud = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) loud += std::abs(int16_t(samples[i] | samples[i + 1] << 8)) > 1000;
    return loud;
  }
  // Lets real time pass while the window system runs, its clock kept in
  // step, until done answers true or ms have passed.
  bool RunFor(int ms, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Clock().Advance(10);
      Settle();
      if (done()) return true;
    }
    return false;
  }
  // The colour at the centre of the window's pixels.
  static win::COLORREF Centre(win::HWND hwnd) {
    win::UpdateWindow(hwnd);
    const auto pixels = win::Snapshot(hwnd);
    return pixels ? win::ToColor(pixels->Row(pixels->Height() / 2)[pixels->Width() / 2]) : win::CLR_INVALID;
  }
  // The first video window among the children (top-level windows for null).
  static win::HWND VideoWindowIn(win::HWND parent) {
    for (win::HWND h : win::GetChildren(parent))
      if (win::GetClassName(h) == media::kMciVideoClass) return h;
    return win::HWND();
  }
  static bool IsRed(win::COLORREF c) { return win::GetRValue(c) > 200 && win::GetGValue(c) < 60 && win::GetBValue(c) < 60; }

  std::filesystem::path dir_;
};

// The synthesizer makes sound of the notes (not silence), and a device
// plays in real time: its position moves on, pause holds it, and at the
// end it stops there.
TEST_F(StreamTest, AMidiFilePlaysThroughTheSynthesizer) {
  const std::string midi = WriteFile("tune.mid", WriteMidi({60, 64, 67}));
  const std::string raw = (dir_ / "tune.raw").string();
  SoundInto(raw);
  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(midi, id), 0u);
  EXPECT_EQ(media::MciWindow(id, 0), media::kMciErrUnsupported) << "no video";
  EXPECT_EQ(media::MciPlay(id, true), 0u);
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_GE(Position(id), 1400u);
  EXPECT_EQ(media::MciClose(id), 0u);
  EXPECT_GT(LoudSamples(raw), 1000u) << "the notes were heard";

  ::setenv("QMK_MEDIA_AUDIO_SINK", "fakesink sync=true", 1);
  ASSERT_EQ(media::MciOpen(midi, id), 0u);
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_EQ(media::MciResume(id, false), media::kMciErrNotApplicable);
  EXPECT_EQ(media::MciPlay(id, false), 0u);
  EXPECT_EQ(Mode(id), media::kMciModePlay);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const uint32_t playedTo = Position(id);
  EXPECT_GT(playedTo, 100u);
  EXPECT_LT(playedTo, 1400u);
  EXPECT_EQ(media::MciPause(id), 0u);
  EXPECT_EQ(Mode(id), media::kMciModePause);
  const uint32_t pausedAt = Position(id);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Position(id), pausedAt);
  EXPECT_EQ(media::MciResume(id, false), 0u);
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (Mode(id) == media::kMciModePlay && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_GE(Position(id), 1400u);
  EXPECT_EQ(media::MciPlay(id, false), 0u) << "at the end: plays nothing";
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_EQ(media::MciClose(id), 0u);
}

// What no device can play answers the MCI error at once (never waits for
// a writer or for a stream that does not start) and leaves no device.
TEST_F(StreamTest, FilesThatCannotPlayAnswerTheirError) {
  const Bytes midi = WriteMidi({60, 62});
  const std::string clip = WriteClip("whole.avi", "red", 5);
  std::ifstream in(clip, std::ios::binary);
  const Bytes video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(video.size(), 200u);
  std::filesystem::create_directory(dir_ / "folder.avi");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mid").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    uint32_t error;
  } cases[] = {
      {"garbage", WriteFile("noise.mid", Bytes(4000, 0x5A)), media::kMciErrInvalidFile},
      {"garbage wave", WriteFile("noise.wav", Bytes(4000, 0x5A)), media::kMciErrInvalidFile},
      {"empty", WriteFile("empty.mp3", {}), media::kMciErrInvalidFile},
      {"MIDI header cut", WriteFile("cut.mid", Bytes(midi.begin(), midi.begin() + 10)), media::kMciErrInvalidFile},
      {"video header cut", WriteFile("cut.avi", Bytes(video.begin(), video.begin() + 200)), media::kMciErrInvalidFile},
      {"folder", (dir_ / "folder.avi").string(), media::kMciErrInvalidFile},
      {"pipe", (dir_ / "pipe.mid").string(), media::kMciErrInvalidFile},
      {"missing", (dir_ / "missing.mpg").string(), media::kMciErrFileNotFound},
      {"no device", WriteFile("tune.xyz", midi), media::kMciErrNoDeviceForExtension},
  };
  for (const Case& c : cases) {
    auto answer = std::async(std::launch::async, [&] {
      uint32_t id = 77;
      const uint32_t error = media::MciOpen(c.path, id);
      return std::pair(error, id);
    });
    const bool answered = answer.wait_for(std::chrono::seconds(media::kMciOpenTimeoutMs / 1000 + 5)) == std::future_status::ready;
    if (!answered) ::close(::open((dir_ / "pipe.mid").c_str(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE(answered) << c.what << ": the open hangs";
    const auto [error, id] = answer.get();
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(id, 77u) << c.what;
  }
}

// A video whose header is cut short answers "invalid file" at once on every
// open, never "device not ready" at the open's deadline: its demuxer gives
// up at once, sometimes so early that the framework says nothing of it.
TEST_F(StreamTest, ACutVideoAnswersInvalidFileEveryTime) {
  const std::string clip = WriteClip("whole.avi", "red", 5);
  std::ifstream in(clip, std::ios::binary);
  const Bytes video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(video.size(), 200u);
  const std::string cut = WriteFile("cut.avi", Bytes(video.begin(), video.begin() + 200));
  // Far more than an answer takes on a busy machine, far less than a minute.
  media::MciSetOpenTimeout(15000);
  // The demuxer's error is lost about once in a few hundred opens.
  for (int i = 0; i < 400; ++i) {
    uint32_t id = 77;
    const uint32_t error = media::MciOpen(cut, id);
    EXPECT_EQ(error, media::kMciErrInvalidFile) << "open " << i;
    EXPECT_EQ(id, 77u);
    if (error != media::kMciErrInvalidFile) break;
  }
  media::MciSetOpenTimeout(0);
}

// A valid file opens however long its player takes to be ready (here a
// sound output that holds each buffer for 6 s, longer than a player was
// once given); a player that never gets ready answers "device not ready"
// at the open's deadline, never "invalid file", and leaves no device.
TEST_F(StreamTest, AnOpenWaitsForThePlayersOwnAnswer) {
  const std::string midi = WriteFile("tune.mid", WriteMidi({60, 67}));
  ::setenv("QMK_MEDIA_AUDIO_SINK", "identity sleep-time=6000000 ! fakesink", 1);
  const auto start = Clock::now();
  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(midi, id), 0u) << "a slow player";
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_EQ(media::MciClose(id), 0u);

  // identity with sync holds the stream until the pipeline plays: no answer.
  ::setenv("QMK_MEDIA_AUDIO_SINK", "identity sync=true ! fakesink", 1);
  media::MciSetOpenTimeout(2000);
  id = 77;
  EXPECT_EQ(media::MciOpen(midi, id), media::kMciErrDeviceNotReady) << "a player that hangs";
  EXPECT_EQ(id, 77u);
  media::MciSetOpenTimeout(0);
  EXPECT_EQ(media::MciOpenTimeout(), media::kMciOpenTimeoutMs);
}

// Without a sound device the outputs the framework tries on the way to its
// fake sink say nothing: the standard error stream stays free of the sound
// libraries' messages (ALSA's, OpenAL's). With a device, nothing is heard:
// the device is opened and closed without playing.
TEST_F(StreamTest, TheSoundOutputIsChosenQuietly) {
  ::unsetenv("QMK_MEDIA_AUDIO_SINK");
  const std::string midi = WriteFile("tune.mid", WriteMidi({60}));
  const std::string log = (dir_ / "stderr.txt").string();
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  uint32_t id = 0;
  const uint32_t opened = media::MciOpen(midi, id);
  if (opened == 0) media::MciClose(id);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(opened, 0u);
  std::ifstream in(log);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said.find("AL lib"), std::string::npos) << said;
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
}

// A clip's frames are drawn by our window system into the window given to
// the device, and into the device's own window when none is given.
TEST_F(StreamTest, VideoPlaysIntoTheWindow) {
  const std::string red = WriteClip("red.avi", "red", 15);
  const std::string blue = WriteClip("blue.avi", "blue", 15);
  win::WNDCLASS wc;
  wc.lpfnWndProc = &win::DefWindowProc;
  wc.lpszClassName = "StreamTestHost";
  ASSERT_TRUE(win::RegisterClass(wc));
  const win::HWND host = win::CreateWindowEx(0, "StreamTestHost", "Host", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                                             0, 0, 300, 200, win::HWND(), 0);
  ASSERT_TRUE(host);

  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(red, id), 0u);
  EXPECT_EQ(media::MciWindow(id, host.id + 1000), media::kMciErrNoWindow);
  ASSERT_EQ(media::MciWindow(id, host.id), 0u);
  const win::HWND video = VideoWindowIn(host);
  ASSERT_TRUE(video) << "the video window is the host's child";
  EXPECT_EQ(win::GetClassName(video), media::kMciVideoClass);
  EXPECT_TRUE(IsRed(Centre(video))) << "the first frame shows before playing";
  EXPECT_EQ(media::MciPlay(id, false), 0u);
  EXPECT_TRUE(RunFor(1000, [&] { return Mode(id) == media::kMciModePlay && Position(id) > 200; }));
  EXPECT_TRUE(IsRed(Centre(video))) << std::hex << Centre(video);
  EXPECT_TRUE(RunFor(4000, [&] { return Mode(id) == media::kMciModeStop; }));
  EXPECT_EQ(media::MciClose(id), 0u);
  EXPECT_FALSE(win::IsWindow(video)) << "closing the device takes its window";

  ASSERT_EQ(media::MciOpen(blue, id), 0u);
  EXPECT_EQ(media::MciWindow(id, 0), 0u);
  EXPECT_EQ(media::MciPlay(id, false), 0u);
  win::HWND own;
  EXPECT_TRUE(RunFor(2000, [&] {
    own = VideoWindowIn(win::HWND());
    return own && win::GetBValue(Centre(own)) > 200 && win::GetRValue(Centre(own)) < 60;
  })) << "the device's own window shows the blue frames";
  win::RECT client;
  win::GetClientRect(own, &client);
  EXPECT_EQ(client.right, 64);
  EXPECT_EQ(client.bottom, 48);
  if (const char* folder = std::getenv("MEDIA_WRITE_FRAME")) {
    win::UpdateWindow(own);
    win::WritePng(*win::Snapshot(own), std::string(folder) + "/video-frame-headless.png");
  }
  EXPECT_EQ(media::MciStop(id), 0u);
  EXPECT_EQ(media::MciClose(id), 0u);
  EXPECT_FALSE(win::IsWindow(own));
  win::DestroyWindow(host);
}

// The codecs of old applications' clips play: Microsoft Video 1 and
// Cinepak video in AVI files (their red frames drawn into the window), IMA
// and Microsoft ADPCM sound in WAV files, which our own wave reader leaves
// to the framework (a tone heard, not silence). The clips are made by
// libav's encoders (tests/clips/make-clips).
TEST_F(StreamTest, TheCodecsOfOldClipsPlay) {
  const std::filesystem::path clips = ZET_MEDIA_CLIPS_DIR;
  win::WNDCLASS wc;
  wc.lpfnWndProc = &win::DefWindowProc;
  wc.lpszClassName = "StreamTestCodecs";
  ASSERT_TRUE(win::RegisterClass(wc));
  const win::HWND host = win::CreateWindowEx(0, "StreamTestCodecs", "Host", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                                             0, 0, 300, 200, win::HWND(), 0);
  ASSERT_TRUE(host);
  for (const char* name : {"msvideo1.avi", "cinepak.avi"}) {
    SCOPED_TRACE(name);
    uint32_t id = 0;
    ASSERT_EQ(media::MciOpen((clips / name).string(), id), 0u);
    ASSERT_EQ(media::MciWindow(id, host.id), 0u);
    const win::HWND video = VideoWindowIn(host);
    ASSERT_TRUE(video);
    EXPECT_TRUE(IsRed(Centre(video))) << std::hex << Centre(video);
    EXPECT_EQ(media::MciPlay(id, true), 0u);
    EXPECT_GE(Position(id), 1400u);
    EXPECT_TRUE(IsRed(Centre(video))) << std::hex << Centre(video);
    EXPECT_EQ(media::MciClose(id), 0u);
  }
  win::DestroyWindow(host);
  for (const char* name : {"adpcm_ima_wav.wav", "adpcm_ms.wav"}) {
    SCOPED_TRACE(name);
    const std::string raw = (dir_ / (std::string(name) + ".raw")).string();
    SoundInto(raw);
    uint32_t id = 0;
    ASSERT_EQ(media::MciOpen((clips / name).string(), id), 0u);
    EXPECT_EQ(media::MciPlay(id, true), 0u);
    EXPECT_EQ(Mode(id), media::kMciModeStop);
    EXPECT_EQ(media::MciClose(id), 0u);
    // 1.5 s at 8,000 samples a second, most of a sine's samples loud.
    EXPECT_GT(LoudSamples(raw), 9000u) << "the whole tone was heard";
  }
}

// A frame stands the right way up and the right way round: the colour bars
// of the test source have grey at the top left, blue at the top right and
// the dark blue of the lowest band at the bottom left. A picture drawn
// upside down or mirrored swaps them.
TEST_F(StreamTest, AFrameIsDrawnUprightAndUnmirrored) {
  const std::string bars = WriteClip("bars.avi", "smpte", 15);
  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(bars, id), 0u);
  ASSERT_EQ(media::MciWindow(id, 0), 0u);
  ASSERT_EQ(media::MciPlay(id, false), 0u);
  win::HWND own;
  ASSERT_TRUE(RunFor(2000, [&] { return (own = VideoWindowIn(win::HWND())) && Position(id) > 200; }));
  win::UpdateWindow(own);
  const auto pixels = win::Snapshot(own);
  ASSERT_TRUE(pixels);
  // The snapshot holds the whole window; the frame fills its client area.
  win::RECT frame, client;
  win::GetWindowRect(own, &frame);
  win::GetClientRect(own, &client);
  ASSERT_EQ(client.right, 64);
  ASSERT_EQ(client.bottom, 48);
  win::POINT origin{0, 0};
  win::ClientToScreen(own, &origin);
  const int dx = origin.x - frame.left, dy = origin.y - frame.top;
  ASSERT_LE(dx + 64, pixels->Width());
  ASSERT_LE(dy + 48, pixels->Height());
  const auto at = [&](int x, int y) { return win::ToColor(pixels->Row(dy + y)[dx + x]); };
  const auto near = [](win::COLORREF c, int r, int g, int b) {
    return std::abs(win::GetRValue(c) - r) < 40 && std::abs(win::GetGValue(c) - g) < 40 &&
           std::abs(win::GetBValue(c) - b) < 40;
  };
  EXPECT_TRUE(near(at(3, 6), 230, 230, 230)) << "grey at the top left: " << std::hex << at(3, 6);
  EXPECT_TRUE(near(at(60, 6), 15, 15, 235)) << "blue at the top right: " << std::hex << at(60, 6);
  EXPECT_TRUE(near(at(3, 44), 0, 67, 140)) << "dark blue at the bottom left: " << std::hex << at(3, 44);
  if (const char* folder = std::getenv("MEDIA_WRITE_FRAME"))
    win::WritePng(*pixels, std::string(folder) + "/video-frame-bars.png");
  EXPECT_EQ(media::MciClose(id), 0u);
}

}  // namespace
