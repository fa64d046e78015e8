// Test support of the picture controls and viewers: the bytes of a small
// bitmap file.
//
// What always holds: the image is a valid 2 x 2 bitmap file of 24 bits a
// pixel, the same bytes at every call, so a stored or exported copy can be
// compared with it byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace formstest {

inline std::string BmpImage() {
  std::string b(54 + 16, '\0');
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = char(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, uint32_t(b.size()), 4), put(10, 54, 4), put(14, 40, 4), put(18, 2, 4), put(22, 2, 4);
  put(26, 1, 2), put(28, 24, 2), put(34, 16, 4);
  for (size_t i = 54; i < b.size(); ++i) b[i] = char(0x40 + i);
  return b;
}

}  // namespace formstest
