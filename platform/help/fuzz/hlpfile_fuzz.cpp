// Fuzz target for the help file reader: any bytes as a help file. Checks that
// a file read has topics, that every jump lands in a topic, that every
// decoded picture has a pixel for each point of its size, that a
// picture's hotspots are hotspots and that a secondary window's place and
// size are 1024ths of the screen (or not given).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/help/hlpfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto help = help::HelpFile::Parse(std::span<const uint8_t>(data, size));
  if (!help) return 0;
  if (help->topics.empty() || help->fonts.empty()) std::abort();
  for (const auto& topic : help->topics)
    for (const auto& p : topic.paragraphs)
      for (const auto& run : p.runs) {
        const int t = help->TopicAt(run.target);
        if (t < 0 || size_t(t) >= help->topics.size()) std::abort();
        if (run.font < 0 || size_t(run.font) >= help->fonts.size()) std::abort();
        if (run.picture >= int(help->pictures.size())) std::abort();
      }
  for (const auto& w : help->windows)
    for (int v : {w.x, w.y, w.width, w.height})
      if (v < -1 || v > 1023) std::abort();
  for (const auto& pic : help->pictures) {
    if (!pic.pixels.empty() && pic.pixels.size() != size_t(pic.width) * size_t(pic.height)) std::abort();
    for (const auto& spot : pic.hotspots)
      if (spot.link == help::Link::kNone || help->TopicAt(spot.target) < 0) std::abort();
  }
  return 0;
}
