// Wave images, the sinks and the media control stand-in on a virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/audio.h"
#include "platform/media/mci.h"
#include "platform/media/wave.h"
#include "platform/testing/temp_folder.h"
#include "platform/win/clock.h"
#include "platform/win/message.h"

namespace {

using media::WaveFormat;
using Bytes = std::vector<uint8_t>;

// Each byte is its index times 7, wrapped to 8 bits (index 37 gives 259, stored as 3), so a
// shifted or truncated copy of the samples differs from the expected one.
Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7);
  return b;
}

// SetUp puts the virtual clock and the recording sink in place before each test. TearDown sets
// both back to null before these members are destroyed, then deletes the test's temporary folder.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetClock(&clock_);
    media::SetAudioSink(&sink_);
    dir_ = platform::testing::MakeTempFolder("media_test");
  }
  void TearDown() override {
    media::SetAudioSink(nullptr);
    win::SetClock(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // Files go into the per-test folder that TearDown removes; the full path is returned for
  // MciOpen.
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  // A mono 8-bit wave of 1000 bytes per second lasting ms.
  static Bytes Wave(uint32_t ms) { return media::BuildWave(media::PcmFormat(1, 1000, 8), Ramp(ms)); }
  // Expects the status call to succeed; if it fails, the test records a failure and 0 is returned.
  uint32_t Mode(uint32_t id) {
    uint32_t mode = 0;
    EXPECT_EQ(media::MciStatusMode(id, mode), 0u);
    return mode;
  }

  win::VirtualClock clock_;
  media::RecordingSink sink_;
  std::filesystem::path dir_;
};

// Each format is given only whole blocks: stereo 16-bit has a block align of 4, so 1001 bytes
// become 1000; mono 8-bit keeps all 1001.
TEST_F(MediaTest, WaveImagesRoundTripAndStrangeOnesAreRefused) {
  const Bytes samples = Ramp(1001);
  for (const WaveFormat& format : {media::PcmFormat(1, 8000, 8), media::PcmFormat(2, 44100, 16)}) {
    const Bytes image = media::BuildWave(format, std::span(samples).first(samples.size() / format.blockAlign * format.blockAlign));
    EXPECT_EQ(media::RiffImageLength(image), image.size());
    const auto wave = media::ParseWave(image);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, format);
    EXPECT_TRUE(std::equal(wave->data.begin(), wave->data.end(), samples.begin()));
  }
  const Bytes good = media::BuildWave(media::PcmFormat(1, 8000, 8), samples);
  // The offsets point into the 44-byte canonical wave header: 0 is the RIFF tag, 8 the WAVE tag,
  // 20 the format tag, 22 the channel count, 32 the block align and 34 the bits per sample.
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {{"not RIFF", 0, 'X'}, {"not WAVE", 8, 'X'},      {"not PCM", 20, 2},
               {"3 channels", 22, 3}, {"12 bits", 34, 12},      {"block align wrong", 32, 9}};
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.offset] = c.value;
    EXPECT_FALSE(media::ParseWave(bad)) << c.what;
  }
  // Sixteen bytes end before the format chunk, so no format can be read.
  EXPECT_FALSE(media::ParseWave(std::span(good).first(16))) << "header only";
  // A data chunk claiming more than the image holds is cut to the image.
  Bytes cut(good.begin(), good.begin() + 100);
  const auto wave = media::ParseWave(cut);
  ASSERT_TRUE(wave);
  // The 100 kept bytes minus the 44-byte header leave 56 data bytes.
  EXPECT_EQ(wave->data.size(), 100u - 44u);
}

// Wave(250) holds 250 bytes at 1000 bytes a second, so a play with wait moves the virtual clock on
// by exactly 250 ms.
TEST_F(MediaTest, PlayingAWaveImageWaitsForItsLength) {
  EXPECT_TRUE(media::PlayWaveImage(Wave(250)));
  ASSERT_EQ(sink_.played.size(), 1u);
  EXPECT_EQ(sink_.played[0].samples, Ramp(250));
  EXPECT_TRUE(sink_.played[0].wait);
  EXPECT_EQ(clock_.Now(), 250u);
  // Raw ramp bytes carry no RIFF header, so nothing reaches the sink.
  EXPECT_FALSE(media::PlayWaveImage(Ramp(60)));
  EXPECT_EQ(sink_.played.size(), 1u);
}

TEST_F(MediaTest, ADevicePlaysOnTheClockAndStopsAtTheEnd) {
  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(WriteFile("Ding.wav", Wave(1000)), id), 0u);
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_EQ(media::MciPlay(id, false), 0u);
  EXPECT_EQ(Mode(id), media::kMciModePlay);
  clock_.Advance(400);
  EXPECT_EQ(media::MciPause(id), 0u);
  EXPECT_EQ(Mode(id), media::kMciModePause);
  clock_.Advance(5000);
  EXPECT_EQ(media::MciResume(id, false), 0u);
  ASSERT_EQ(sink_.played.size(), 2u);
  const Bytes all = Ramp(1000);
  // The pause came at 400 ms, and the 5000 ms spent paused do not count, so resuming hands the
  // sink the last 600 of the 1000 bytes.
  EXPECT_EQ(sink_.played[1].samples, Bytes(all.begin() + 400, all.end()));
  clock_.Advance(599);
  EXPECT_EQ(Mode(id), media::kMciModePlay);
  // The resumed play ends 600 ms after the resume, not 599.
  clock_.Advance(1);
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_EQ(media::MciPlay(id, false), 0u) << "at the end: plays nothing";
  EXPECT_EQ(sink_.played.size(), 2u);
  EXPECT_EQ(media::MciResume(id, false), media::kMciErrNotApplicable);
  EXPECT_EQ(media::MciPause(id), media::kMciErrNotApplicable);
  // A wave device has no video, so giving it a window is unsupported.
  EXPECT_EQ(media::MciWindow(id, 5), media::kMciErrUnsupported);
  EXPECT_EQ(media::MciClose(id), 0u);
  // Once an id is closed it is gone, so a second close and any later play both answer invalid
  // device.
  EXPECT_EQ(media::MciClose(id), media::kMciErrInvalidDevice);
  EXPECT_EQ(media::MciPlay(id, false), media::kMciErrInvalidDevice);
}

TEST_F(MediaTest, PlayWithWaitReturnsAtTheEndAndTheFileIsNotHeld) {
  const std::string path = WriteFile("DING.WAV", Wave(300));
  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(path, id), 0u);
  // The file is deleted before the play, so the play can only succeed from what the device read at
  // open.
  std::filesystem::remove(path);
  EXPECT_EQ(media::MciPlay(id, true), 0u);
  EXPECT_EQ(clock_.Now(), 300u);
  EXPECT_EQ(Mode(id), media::kMciModeStop);
  EXPECT_EQ(media::MciClose(id), 0u);
}

TEST_F(MediaTest, OpenRefusesWhatIsNoWaveFile) {
  uint32_t id = 77;
  // The id starts at 77, and every refused open must leave it at 77 (checked at the end).
  EXPECT_EQ(media::MciOpen(WriteFile("clip.xyz", Wave(10)), id), media::kMciErrNoDeviceForExtension);
  EXPECT_EQ(media::MciOpen((dir_ / "missing.wav").string(), id), media::kMciErrFileNotFound);
  EXPECT_EQ(media::MciOpen(WriteFile("noise.wav", Ramp(100)), id), media::kMciErrInvalidFile);
  std::filesystem::create_directory(dir_ / "folder.wav");
  EXPECT_EQ(media::MciOpen((dir_ / "folder.wav").string(), id), media::kMciErrInvalidFile);
  // A pipe named like a wave answers at once; it is never opened, which
  // would wait for a writer (one is opened here if the open hangs).
  const std::string pipe = (dir_ / "pipe.wav").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] {
    uint32_t pipeId = 77;
    return media::MciOpen(pipe, pipeId);
  });
  const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Opening the write end without blocking frees a reader stuck in open, so the async task ends;
  // otherwise the future's destructor would wait on it forever.
  if (!answered) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
  EXPECT_TRUE(answered) << "the open waited for a writer";
  EXPECT_EQ(answer.get(), media::kMciErrInvalidFile);
  EXPECT_EQ(id, 77u);
}

// Seeds for the wave reader's fuzz target, made by our writer.
TEST_F(MediaTest, WritesFuzzSeedsOnRequest) {
  const char* folder = std::getenv("MEDIA_WRITE_FUZZ_SEEDS");
  // The test does nothing unless the variable names a folder.
  if (!folder) GTEST_SKIP();
  std::filesystem::create_directories(folder);
  const Bytes samples = Ramp(64);
  const Bytes mono = media::BuildWave(media::PcmFormat(1, 8000, 8), samples);
  // With a block align of 4, the 64 bytes make 16 stereo frames.
  const Bytes stereo = media::BuildWave(media::PcmFormat(2, 22050, 16), samples);
  std::ofstream(std::string(folder) + "/mono8", std::ios::binary).write(reinterpret_cast<const char*>(mono.data()), std::streamsize(mono.size()));
  std::ofstream(std::string(folder) + "/stereo16", std::ios::binary).write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(stereo.size()));
}

// The sound card sink needs no sound card to run: on a device that is not
// there it is silent and lets the clock pass; on ALSA's "null" device it
// plays for real, a play without wait fed from a thread timer until it is
// stopped or a new play begins.
TEST_F(MediaTest, TheSoundCardSinkRunsWithoutACard) {
  const Bytes shortImage = Wave(20), longImage = Wave(5000);
  const media::Wave shortWave = *media::ParseWave(shortImage), longWave = *media::ParseWave(longImage);

  // No such device exists, so the sink is silent and lets the virtual clock pass for the wave's 20
  // ms.
  auto missing = media::CreateSoundCardSink("qmk_no_such_device");
  const uint64_t before = clock_.Now();
  missing->Play(shortWave, true);
  EXPECT_EQ(clock_.Now() - before, 20u);
  missing->Play(longWave, false);
  // -1 means no timer is pending.
  EXPECT_EQ(win::NextTimerIn(), -1) << "nothing to feed";

  auto card = media::CreateSoundCardSink("null");
  card->Play(shortWave, true);
  // A real card plays in its own time, so the virtual clock stays at 20 ms past the start.
  EXPECT_EQ(clock_.Now() - before, 20u) << "a card plays in its own time";
  card->Play(longWave, false);
  EXPECT_GE(win::NextTimerIn(), 0) << "fed from a timer";
  card->Play(shortWave, false);
  card->Stop();
  // Starting a short play replaces the long one, and Stop then leaves no feeding timer.
  EXPECT_EQ(win::NextTimerIn(), -1);
  card->Play(longWave, false);
  card.reset();
  // Destroying the sink while it plays also removes its timer.
  EXPECT_EQ(win::NextTimerIn(), -1) << "a sink that goes stops its play";
}

}  // namespace
