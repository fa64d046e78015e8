// The reader of a full-text journal (fulltext_journal.h) over arbitrary
// bytes: a journal is outside input (a file a process left). Whatever the
// bytes, the reader stops within them, keeps only whole records behind a
// start, saved bytes within the settled file behind its headers, and the
// keys to put in name only entries the table counts; the sound part read
// again gives the same contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/base/bytes.h"
#include "engine/storage/fulltext/fulltext_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace J = FullText::Journal;
  const std::span<const uint8_t> bytes(data, size);
  const J::TContents c = J::Parse(bytes);
  if (c.soundEnd > size) abort();
  if (!c.started && (!c.adds.empty() || !c.saved.empty() || c.soundEnd != 0)) abort();
  for (const J::TSavedBytes& s : c.saved)
    if (s.bytes.empty() || s.bytes.size() > J::kSavedBlock || s.position < J::kSettledHeaderBytes ||
        s.position + s.bytes.size() > c.start.fileLength)
      abort();
  const uint32_t count = size >= 4 ? bytes::GetU32(data + size - 4) % 4096 : 0;
  for (const J::TKey& k : J::KeysToReplay(c, count))
    if (bytes::GetU32(k.data()) > count) abort();
  const J::TContents again = J::Parse(bytes.first(size_t(c.soundEnd)));
  if (again.soundEnd != c.soundEnd || again.adds.size() != c.adds.size() || again.saved.size() != c.saved.size())
    abort();
  return 0;
}
