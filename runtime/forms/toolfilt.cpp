// The tool-bar filter (see toolfilt.h).
#include "runtime/forms/toolfilt.h"

#include <cstring>
#include <vector>

#include "runtime/forms/maskelem.h"
#include "runtime/forms/menufilt.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxtoolbar.h"

namespace forms {

using kxobject::TKxDib;
using kxstring::StrDup;

namespace {

// ReadCount is given this as the fewest bytes one stored definition can take, so a count of
// definitions that could not fit in the bytes left is refused.
constexpr int32_t kMinDefBytes = 6;  // id, an empty glyph word, an empty name

// Reads the layout used before the glyph version. Four 16-bit fields come first, then 6 bytes of
// which only planes and bits per pixel are kept. A width of 0 means no picture and gives null
// without marking the stream.
std::unique_ptr<TKxDib> ReadOldGlyph(TKxStream& stream) {
  TDeviceBitmapHeader header;
  header.type = int16_t(stream.ReadInt());
  header.width = int16_t(stream.ReadInt());
  header.height = int16_t(stream.ReadInt());
  header.bytesPerRow = int16_t(stream.ReadInt());
  uint8_t bytes[6] = {};
  stream.Read(bytes, 6);
  header.planes = bytes[0];
  header.bitsPerPixel = bytes[1];
  if (stream.Status != 0 || header.width == 0) return nullptr;
  // The product is taken in 64 bits so bytesPerRow × height cannot overflow, and it is checked
  // against the bytes left before anything is allocated. For example, 4 bytes per row × 16 rows
  // needs 64 bytes.
  const int64_t size = int64_t(header.bytesPerRow) * header.height;
  if (header.width < 0 || header.height < 0 || header.bytesPerRow < 0 ||
      size > int64_t(stream.GetSize()) - stream.GetPos()) {
    stream.Error(kxobject::kStreamReadError, 0);
    return nullptr;
  }
  std::vector<uint8_t> rows(static_cast<size_t>(size));
  // A size of 0 skips the read; DibFromDeviceRows then refuses the zero height or row width.
  if (size > 0) stream.ReadHuge(rows.data(), uint32_t(size));
  if (stream.Status != 0) return nullptr;
  // A layout the converter refuses gives null without a stream error, so reading goes on and the
  // definition has no picture.
  return DibFromDeviceRows(header, rows.data());
}

// A marker other than 99 (the writer writes 0) means no picture and leaves the stream as it is. A
// BMP that will not load marks the stream failed, which ends the reading loop.
std::unique_ptr<TKxDib> ReadGlyph(TKxStream& stream) {
  if (ReadWord(stream) != kGlyphMarker || stream.Status != 0) return nullptr;
  auto glyph = std::make_unique<TKxDib>();
  glyph->ReadBmp(stream);
  if (!glyph->IsOK()) {
    stream.Error(kxobject::kStreamReadError, 0);
    return nullptr;
  }
  return glyph;
}

}  // namespace

// Rows must hold at least the pixels: a width of 10 at 4 bits needs (40 + 7) / 8 = 5 bytes.
std::unique_ptr<TKxDib> DibFromDeviceRows(const TDeviceBitmapHeader& header, const uint8_t* rows) {
  const int bits = header.bitsPerPixel;
  if (header.planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24) || header.width <= 0 ||
      header.height <= 0 || header.bytesPerRow < (header.width * bits + 7) / 8)
    return nullptr;
  kxobject::DibBuilder builder;
  const uint32_t colors = uint32_t(kxobject::ColorsForBitCount(bits));
  if (builder.Start(header.width, header.height, bits, colors) != 1) return nullptr;
  // A 1-bit table is black at 0 and white at 1. Up to 16 entries come from IndexToColor, and above
  // that index i is the grey with i in each channel.
  for (uint32_t i = 0; i < colors; ++i) {
    const kxfont::COLORREF c = bits == 1 ? (i ? 0xFFFFFFu : 0u)
                               : i < 16  ? kxfont::IndexToColor(int32_t(i))
                                         : i * 0x010101u;
    uint8_t* entry = builder.Table() + 4 * i;
    // The COLORREF's blue, green and red bytes are stored in that order, then a zero byte, the
    // RGBQUAD layout of a DIB colour table.
    entry[0] = uint8_t(c >> 16);
    entry[1] = uint8_t(c >> 8);
    entry[2] = uint8_t(c);
    entry[3] = 0;
  }
  // Only the pixel bytes are copied; any padding after them in a device row is dropped. The
  // device's top row (y 0) goes to builder row height − 1, which reverses the row order.
  const size_t rowBytes = size_t(header.width * bits + 7) / 8;
  for (int32_t y = 0; y < header.height; ++y)
    std::memcpy(builder.Row(header.height - 1 - y), rows + size_t(y) * size_t(header.bytesPerRow), rowBytes);
  auto dib = std::make_unique<TKxDib>(builder.Finish(), true);
  return dib->IsOK() ? std::move(dib) : nullptr;
}

// Only an additional command (id -2) keeps its name; for any other id the name passed in is
// dropped.
TToolDef::TToolDef(int16_t id, std::unique_ptr<TKxDib> glyph, const char* name)
    : Id(id), Glyph(std::move(glyph)), Name(id == -2 ? StrDup(name) : nullptr) {}

// The glyph is deep-copied only when it holds a picture, so a glyph that failed IsOK is not
// copied. AssignedId is carried over.
TToolDef::TToolDef(const TToolDef& other)
    : Id(other.Id), Glyph(other.HasPicture() ? std::make_unique<TKxDib>(*other.Glyph) : nullptr),
      Name(StrDup(other.Name)), AssignedId(other.AssignedId) {}

TToolDef::~TToolDef() { delete[] Name; }

void TToolDef::Write(TKxStream& stream) const {
  // The id is stored as an unsigned word, so -2 is written as 0xFFFE.
  WriteWord(stream, uint16_t(Id));
  if (HasPicture()) {
    WriteWord(stream, kGlyphMarker);
    Glyph->WriteBmp(stream);
  } else {
    WriteWord(stream, 0);
  }
  stream.WriteString(Name);
}

TToolbarFilter::TToolbarFilter(int32_t limit, int32_t delta) : TFilterCollection(limit, delta) {}

// The Unfiltered flag is copied, then every definition is deep-copied and appended in order.
TToolbarFilter::TToolbarFilter(const TToolbarFilter& other) : TToolbarFilter() {
  Unfiltered = other.Unfiltered;
  for (int32_t i = 0; i < other.Count; ++i) AtInsert(Count, new TToolDef(*other.DefAt(i)));
}

// Each definition has no glyph and no name, so each one names the standard button with that
// gadget's id.
TToolbarFilter::TToolbarFilter(const fw::TGadgetWindow& window) : TToolbarFilter() {
  for (fw::TGadget* gadget = window.FirstGadget(); gadget; gadget = window.NextGadget(gadget))
    AtInsert(Count, new TToolDef(int16_t(gadget->GetId()), nullptr, nullptr));
}

// The collection stores untyped pointers, so the item is cast back for TToolDef's destructor to
// run.
void TToolbarFilter::FreeItem(void* item) { delete static_cast<TToolDef*>(item); }

// The loop stops at the first stream failure. A definition whose read failed is not inserted, and
// its glyph and name are released by their owners.
void TToolbarFilter::Read(TKxStream& stream, int16_t version) {
  const int16_t count = ReadCount(stream, kMinDefBytes);
  for (int32_t i = 0; i < count && stream.Status == 0; ++i) {
    const auto id = int16_t(TranslateOldCommandId(ReadWord(stream), version));
    std::unique_ptr<TKxDib> glyph = version >= kToolGlyphVersion ? ReadGlyph(stream) : ReadOldGlyph(stream);
    std::unique_ptr<char[]> name(stream.ReadString());
    if (stream.Status == 0) AtInsert(Count, new TToolDef(id, std::move(glyph), name.get()));
  }
}

// Only definitions stored as -2 change; their Id stays -2 so that writing keeps it.
void TToolbarFilter::AssignCommandIds(const kxobject::TKxStringList& names, uint16_t base) {
  for (int32_t i = 0; i < Count; ++i)
    if (TToolDef* def = DefAt(i); def->Id == kFilterAdditional)
      def->AssignedId = AdditionalCommandId(names, def->Name, base);
}

// A marker separator is put first. Each built gadget is inserted before it, so the filter's order
// grows ahead of the marker while the untouched gadgets stay behind it. With gadgets A,B,C and
// filter [C, separator, A]: M,A,B,C → C,M,A,B → C,sep,M,A,B → C,sep,A,M,B. Then B and M are
// removed.
int32_t TToolbarFilter::BuildGadgets(fw::TGadgetWindow& window) const {
  if (Unfiltered) return 0;
  auto owned = std::make_unique<fw::TSeparatorGadget>(0);
  fw::TGadget* marker = owned.get();
  window.Insert(std::move(owned), fw::TGadgetWindow::kBefore, window.FirstGadget());
  for (int32_t i = 0; i < Count; ++i) {
    const TToolDef* def = DefAt(i);
    std::unique_ptr<fw::TGadget> gadget;
    if (def->Id == 0) {
      gadget = std::make_unique<kxtoolbar::TKxSeparatorGadget>();
    } else if (!def->HasPicture()) {
      fw::TGadget* standard = window.GadgetWithId(def->Id);
      // A standard gadget that is missing is skipped, and the marker itself is never moved.
      if (!standard || standard == marker) continue;
      gadget = window.Remove(standard);
    } else {
      // The id as a command carries it (16 bits without sign): a form's own
      // command from 55000 on names itself to the hints and enablers.
      gadget = std::make_unique<kxtoolbar::TKxButtonGadget>(uint16_t(def->CommandId()),
                                                            std::make_unique<TKxDib>(*def->Glyph));
    }
    window.Insert(std::move(gadget), fw::TGadgetWindow::kBefore, marker);
  }
  while (fw::TGadget* rest = window.NextGadget(marker)) window.Remove(rest);
  window.Remove(marker);
  return window.LayoutSession();
}

}  // namespace forms
