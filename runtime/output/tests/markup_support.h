// What the mark-up context tests share: a fixed local clock, a context over a
// memory stream, formats made from a few numbers, the bytes written, and
// whether xmllint finds them well-formed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/testing/temp_folder.h"
#include "runtime/output/formtext.h"
#include "runtime/output/htmlctx.h"
#include "runtime/output/wmlctx.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxstream.h"

namespace markuptest {

inline std::string Written(kxobject::TMemStream& stream) {
  std::string bytes(size_t(stream.GetSize()), '\0');
  stream.Seek(0);
  stream.ReadHuge(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

inline std::unique_ptr<reports::TFormattedText> Text(const char* text) {
  return std::make_unique<reports::TFormattedText>(text, 80);
}

// A format of kind with the face, height (0.1 mm, negative), weight and
// italic flag.
inline std::unique_ptr<kxfont::TKxFormat> MakeFormat(int16_t kind, const char* face, int height, int weight = 400,
                                                     bool italic = false, bool underline = false,
                                                     reports::TColor color = 0) {
  kxfont::TKxFont font(face, height, color);
  font.LogFont.lfWeight = weight;
  font.LogFont.lfItalic = italic;
  font.LogFont.lfUnderline = underline;
  return std::make_unique<kxfont::TKxFormat>(kind, "f", font);
}

// A context of type T over its own memory stream, the clock fixed at
// 3/7/2026 9:05 while it lives.
template <class T>
struct Doc {
  // The document's path: given, or KUNDEN1.HTM in a folder of its own (a
  // context writes its pictures' files beside its document).
  explicit Doc(const char* name = "Kunden", const char* path = nullptr, int number = 1)
      : stream(0, 1024), context(name, &stream, path ? path : folder.Path("KUNDEN1.HTM").c_str(), number) {
    platform::SetLocalTimeSource([] {
      platform::LocalDateTime t;
      t.year = 2026, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5;
      return t;
    });
  }
  ~Doc() { platform::SetLocalTimeSource(nullptr); }
  std::string Text() { return Written(stream); }

  const platform::testing::TempFolder folder{"markup-doc"};
  kxobject::TMemStream stream;
  T context;
};

// True when xmllint finds the deck well-formed; skips without xmllint.
inline bool WellFormed(const std::string& deck) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    std::printf("xmllint not installed: the deck is not checked\n");
    return true;
  }
  const platform::testing::TempFolder folder("markup-deck");
  std::string made = folder.Path("deck.XXXXXX");
  const int fd = mkstemp(made.data());
  if (fd < 0) return false;
  const char* path = made.c_str();
  FILE* f = fdopen(fd, "wb");
  std::fwrite(deck.data(), 1, deck.size(), f);
  std::fclose(f);
  const bool ok = std::system((std::string("xmllint --noout --nonet ") + path + " 2>/dev/null").c_str()) == 0;
  std::remove(path);
  return ok;
}

}  // namespace markuptest
