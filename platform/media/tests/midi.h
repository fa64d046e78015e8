// A small writer of standard MIDI files for the tests of the media player.
//
// What always holds: the file is format 0 with one track, 96 ticks per
// quarter note at the default tempo (a quarter lasts half a second); a piano
// plays each given note for one quarter, one after the other, so the file
// lasts half a second per note.
#pragma once

#include <cstdint>
#include <vector>

namespace mediatest {

inline std::vector<uint8_t> WriteMidi(const std::vector<uint8_t>& notes) {
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00};  // program change: piano
  for (uint8_t note : notes) {
    const uint8_t on[] = {0x00, 0x90, note, 0x64, 0x60, 0x80, note, 0x40};  // on now, off 96 ticks later
    track.insert(track.end(), std::begin(on), std::end(on));
  }
  const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), std::begin(end), std::end(end));
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = uint32_t(track.size());
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(n >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace mediatest
