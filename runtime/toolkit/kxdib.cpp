// TKxDib and TKxBitmap: holding, checking, converting and drawing packed
// DIBs (the readers live in kxbmp.cpp, kxgif.cpp and kxjpeg.cpp).
//
// Every DIB that reaches Info and Bits went through Adopt, which checks the
// header with the drawing layer's own parser and the block's size against
// the header part and the rows; drawing and writing then rely on it.
#include "runtime/toolkit/kxdib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/engassert.h"
#include "platform/clipboard.h"
#include "platform/gdi/clipobjects.h"
#include "platform/gdi/dib.h"
#include "platform/resources/resources.h"

namespace kxobject {

namespace {

// Rows are padded to whole 32-bit words. For width 10 at 24 bits: 240 + 31 = 271, masked to 256
// bits, gives 32 bytes per row, then times height.
int64_t ImageSize(int64_t width, int64_t height, int64_t bitCount) {
  return ((width * bitCount + 31) & ~int64_t(31)) / 8 * height;
}

// Entries of the colour table, or the 3 masks of a bit-field DIB.
int64_t TableEntries(const BITMAPINFOHEADER& info) {
  // Above 8 bits, a bit-field DIB carries 3 masks and other DIBs carry only the colours biClrUsed
  // names.
  if (info.biBitCount > 8) return info.biCompression == win::BI_BITFIELDS ? 3 : info.biClrUsed;
  // Up to 8 bits, a biClrUsed of 0 means the full table: 16 entries at 4 bits, 256 at 8.
  return info.biClrUsed ? info.biClrUsed : int64_t(1) << info.biBitCount;
}

// Answers a null handle when allocation fails; the caller owns the new block.
win::HGLOBAL CopyBlock(std::span<const uint8_t> bytes) {
  const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size());
  if (!block) return block;
  std::memcpy(win::GlobalLock(block), bytes.data(), bytes.size());
  win::GlobalUnlock(block);
  return block;
}

}  // namespace

namespace {
// 0 or less means no limit of the caller's own.
int64_t g_pixelLimit = 0;
}

void SetPicturePixelLimit(int64_t pixels) { g_pixelLimit = pixels; }
// A positive limit can only lower the drawing layer's maximum, never raise it.
int64_t PicturePixelLimit() {
  return g_pixelLimit > 0 ? std::min(g_pixelLimit, win::Bitmap::kMaxPixels) : win::Bitmap::kMaxPixels;
}

// Table sizes per bit count: 0 for true colour, -1 for a bit count this code does not handle.
int32_t ColorsForBitCount(int32_t bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16: case 24: case 32: return 0;
    default: return -1;
  }
}

// --- DibBuilder ---

DibBuilder::~DibBuilder() {
  if (block_) {
    win::GlobalUnlock(block_);
    win::GlobalFree(block_);
  }
}

// Answers 1 on success, -3 for a width or height under 1, and -5 when the picture passes the pixel
// limit or the block cannot be allocated. With zeroRows the whole block is zeroed by GlobalAlloc.
// Otherwise only the header part is zeroed here and the rows are left for the caller to fill.
int DibBuilder::Start(int32_t width, int32_t height, int bitCount, uint32_t colors, bool zeroRows) {
  if (width < 1 || height < 1) return -3;
  if (int64_t(width) * height > PicturePixelLimit()) return -5;
  stride = size_t(ImageSize(width, 1, bitCount));
  headerPart = sizeof(BITMAPINFOHEADER) + 4 * size_t(colors);
  block_ = win::GlobalAlloc(win::GMEM_MOVEABLE | (zeroRows ? win::GMEM_ZEROINIT : 0),
                            headerPart + stride * size_t(height));
  if (!block_) return -5;
  data_ = static_cast<uint8_t*>(win::GlobalLock(block_));
  if (!zeroRows) std::memset(data_, 0, headerPart);
  BITMAPINFOHEADER& h = Header();
  h = BITMAPINFOHEADER{};
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = uint16_t(bitCount);
  // The header records the padded size of all rows, and biClrUsed is kept only for table-based bit
  // counts.
  h.biSizeImage = uint32_t(stride * size_t(height));
  h.biClrUsed = bitCount <= 8 ? colors : 0;
  return 1;
}

// Hands the unlocked block to the caller. The cleared members keep the destructor from freeing it.
win::HGLOBAL DibBuilder::Finish() {
  win::GlobalUnlock(block_);
  const win::HGLOBAL out = block_;
  block_ = {};
  data_ = nullptr;
  return out;
}

// --- TKxDib ---

TKxDib::TKxDib(int16_t status) {
  // Builds a 1 by 1 one-bit picture. Table entry 0 stays zero (black), and bytes 4 to 6 make entry
  // 1 white.
  DibBuilder b;
  if (b.Start(1, 1, 1, 2) == 1) {
    b.Table()[4] = b.Table()[5] = b.Table()[6] = 0xFF;  // entry 1 white
    Adopt(b.Finish(), true);
  }
  // The given status replaces whatever Adopt set, even when the block was valid.
  Status = status;
}

TKxDib::TKxDib(win::HGLOBAL handle, bool autoDelete) { Adopt(handle, autoDelete); }

// A copy takes the whole global block of the other DIB: header, table and rows. Adopt checks it
// again, and the copy owns it.
TKxDib::TKxDib(const TKxDib& other) : TKxObject() {
  if (!other.IsOK()) {
    Status = -1;
    return;
  }
  Mode = other.Mode;
  Adopt(CopyBlock({reinterpret_cast<const uint8_t*>(other.Info), win::GlobalSize(other.Handle)}), true);
}

TKxDib::TKxDib(TKxStream& stream, uint16_t type) {
  switch (type) {
    case kPictureBmp: ReadBmp(stream); break;
    case kPicturePcx: ReadPcx(stream); break;
    case kPictureGif: ReadGif(stream); break;
    case kPictureJpeg: ReadJpeg(stream); break;
    default: break;  // sounds, metafiles and unknown types are read elsewhere
  }
}

TKxDib::TKxDib(const win::Bitmap& bitmap, const win::Palette*) {
  // The raster is true colour, so a palette adds nothing to the pixels.
  const int bits = bitmap.Mono() ? 1 : 24;
  DibBuilder b;
  // Mono bitmaps become one-bit DIBs with a 2-entry table; all others become 24-bit DIBs with no
  // table.
  if (b.Start(bitmap.Width(), bitmap.Height(), bits, bits == 1 ? 2 : 0) != 1) {
    Status = -1;
    return;
  }
  const std::span<uint8_t> info(reinterpret_cast<uint8_t*>(&b.Header()), b.headerPart);
  const std::span<uint8_t> rows(b.Row(0), b.stride * size_t(bitmap.Height()));
  // GetDIBits fills both the header's table and the rows. Anything short of every line leaves
  // Status -1, and the builder's destructor frees the block.
  if (win::GetDIBits(bitmap, 0, win::UINT(bitmap.Height()), rows, info) != bitmap.Height()) {
    Status = -1;
    return;
  }
  Adopt(b.Finish(), true);
}

TKxDib::TKxDib(FromResource, const platform::ResId& id, const char* module) {
  std::string_view bytes;
  std::string copied;
  // A module resource arrives as a copy in copied, which bytes then views. Either way the bytes
  // are copied into a fresh block that the DIB owns.
  const bool found = module ? platform::FindModuleResource(module, platform::RT_BITMAP, id, copied)
                            : platform::FindResource(platform::RT_BITMAP, id, bytes);
  if (!found) {
    Status = -1;
    return;
  }
  if (module) bytes = copied;
  Adopt(CopyBlock({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), true);
}

TKxDib::TKxDib(FromClipboard, uint32_t ownerWindow) {
  // Set first, so a clipboard that cannot be opened, or holds no CF_DIB, leaves the DIB failed.
  Status = -1;
  if (!win::OpenClipboard(ownerWindow)) return;
  const win::HGLOBAL data{win::GetClipboardData(win::CF_DIB)};
  if (data) {
    const void* p = win::GlobalLock(data);
    // The clipboard keeps its own block, so its bytes are copied before the clipboard is closed.
    if (p) Adopt(CopyBlock({static_cast<const uint8_t*>(p), win::GlobalSize(data)}), true);
    win::GlobalUnlock(data);
  }
  win::CloseClipboard();
}

TKxDib::~TKxDib() {
  Status = 0;
  Release();
}

// Unlocks any held block but frees it only when owned. Clearing Info and Bits keeps later
// accessors from reading the released memory.
void TKxDib::Release() {
  if (Handle) {
    win::GlobalUnlock(Handle);
    if (AutoDelete) win::GlobalFree(Handle);
  }
  Handle = {};
  Info = nullptr;
  Bits = nullptr;
}

void TKxDib::CheckEmpty() const { ZET_ASSERT(!Handle, "Handle == 0"); }

// Ownership of block passes in with owns: on rejection an owned block is freed here. A block is
// accepted only if the header's size field matches, the height is positive (bottom-up), and the
// table has at most 256 entries. The drawing layer must also parse the header part, and the block
// must hold the header part plus every padded row.
void TKxDib::Adopt(win::HGLOBAL block, bool owns) {
  Release();
  Status = -1;
  if (!block) return;
  auto* data = static_cast<uint8_t*>(win::GlobalLock(block));
  const size_t size = win::GlobalSize(block);
  BITMAPINFOHEADER h;
  bool ok = data && size >= sizeof h;
  if (ok) {
    std::memcpy(&h, data, sizeof h);
    ok = h.biSize == sizeof h && h.biHeight > 0 && TableEntries(h) <= 256;
  }
  int64_t headerPart = 0, image = 0;
  if (ok) {
    headerPart = GetHeaderSize(h);
    image = ImageSize(h.biWidth, h.biHeight, h.biBitCount);
    // The parser is given at most the block's size, so a short block cannot make it read past the
    // end.
    ok = win::ParseDibInfo({data, size_t(std::min<int64_t>(headerPart, int64_t(size)))}, Mode, nullptr) &&
         int64_t(size) >= headerPart + image;
  }
  if (!ok) {
    win::GlobalUnlock(block);
    if (owns) win::GlobalFree(block);
    return;
  }
  Handle = block;
  AutoDelete = owns;
  Info = reinterpret_cast<BITMAPINFOHEADER*>(data);
  // A zero image size in the header is filled in from the row arithmetic, so later users can rely
  // on it.
  if (Info->biSizeImage == 0) Info->biSizeImage = uint32_t(image);
  Bits = data + headerPart;
  Status = 1;
}

int32_t TKxDib::ComputeImageSize() const {
  return Info ? int32_t(ImageSize(Info->biWidth, Info->biHeight, Info->biBitCount)) : 0;
}

int32_t TKxDib::GetHeaderSize(const BITMAPINFOHEADER& info) {
  return int32_t(sizeof(BITMAPINFOHEADER) + 4 * TableEntries(info));
}

// The block's size plus 14 bytes; with no block, 14.
int32_t TKxDib::GetBmpSize() const { return Handle ? int32_t(win::GlobalSize(Handle)) + 14 : 14; }

std::span<const uint8_t> TKxDib::InfoBytes() const {
  if (!Info) return {};
  return {reinterpret_cast<const uint8_t*>(Info), size_t(HeaderSize())};
}

std::span<const uint8_t> TKxDib::BitsBytes() const {
  if (!Info) return {};
  return {Bits, size_t(ComputeImageSize())};
}

// Out-of-range coordinates and a failed DIB both answer 0. y counts from the top, and the rows are
// stored bottom-up, hence Height() - 1 - y.
uint32_t TKxDib::PixelAt(int32_t x, int32_t y) const {
  if (!IsOK() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const auto f = win::ParseDibInfo(InfoBytes(), Mode, nullptr);
  const uint8_t* row = Bits + size_t(Height() - 1 - y) * f->stride;
  // A pixel index beyond the table answers kBlack.
  const auto entry = [&](uint32_t i) { return i < f->colors.size() ? f->colors[i] : win::kBlack; };
  switch (f->bitCount) {
    // One-bit pixels are stored high bit first. For x = 10 that is byte 1, shifted right by 5.
    case 1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
    // At 4 bits an even x is the high nibble and an odd x the low one.
    case 4: return entry((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return entry(row[x]);
    // 24-bit pixels are stored blue, green, red, combined here with kBlack.
    case 24: return win::kBlack | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    default: {
      // 16 and 32 bits: draw the pixel through the drawing layer.
      auto one = win::DecodeDibRows(*f, BitsBytes(), Height());
      // Decodes every row to read one pixel, so this path costs the whole picture each call.
      return one ? one->Get(x, y) : 0;
    }
  }
}

// Only table-based DIBs with an explicit biClrUsed get a palette. Table entries are stored blue,
// green, red, reserved.
std::unique_ptr<win::Palette> TKxDib::CreatePalette() const {
  if (!Info || Info->biClrUsed == 0 || Info->biBitCount > 8) return nullptr;
  auto palette = std::make_unique<win::Palette>();
  const uint8_t* table = InfoBytes().data() + sizeof(BITMAPINFOHEADER);
  for (uint32_t i = 0; i < Info->biClrUsed; ++i)
    palette->entries.push_back(win::RGB(table[4 * i + 2], table[4 * i + 1], table[4 * i]));
  return palette;
}

std::unique_ptr<TKxBitmap> TKxDib::CreateBitmap(win::Dc& dc) const {
  if (Status < 1 || !Info) return nullptr;
  auto palette = CreatePalette();
  // The palette stays selected in dc after the call.
  if (palette) dc.SelectPalette(std::make_shared<win::Palette>(*palette));  // stays selected
  return std::make_unique<TKxBitmap>(dc, *this, std::move(palette));
}

bool TKxDib::CopyToClipboard() const {
  if (!Handle || !win::OpenClipboard(0)) return false;
  // On success SetClipboardData takes the copy. Only a refused copy is freed here.
  const win::HGLOBAL copy = CopyBlock({reinterpret_cast<const uint8_t*>(Info), win::GlobalSize(Handle)});
  if (copy && !win::SetClipboardData(win::CF_DIB, copy)) win::GlobalFree(copy);
  // A device bitmap and its palette are offered as well as the DIB. The answer is true once the
  // clipboard opened, even if some formats failed.
  if (std::unique_ptr<TKxBitmap> bitmap = CreateBitmap(ScreenDc())) {
    win::SetClipboardBitmap(std::move(bitmap->Bitmap));
    if (bitmap->Palette) win::SetClipboardPalette(*bitmap->Palette);
  }
  win::CloseClipboard();
  return true;
}

// --- drawing ---

namespace {

// A colour picture drawn at another size is averaged (HALFTONE): the
// device's default keeps the darkest pixel of those a shrink drops, which
// lays dark lines over photographs. A metafile records the drawing as it
// was asked for and a one-bit picture keeps the default.
class ColourStretch {
 public:
  ColourStretch(win::Dc& out, bool colour)
      : out_(out), set_(colour && out.GetDeviceCaps(win::TECHNOLOGY) != win::DT_METAFILE) {
    // Keeps the previous mode so the destructor can put it back.
    if (set_) old_ = out.SetStretchBltMode(win::HALFTONE);
  }
  ~ColourStretch() {
    if (set_) out_.SetStretchBltMode(old_);
  }
  ColourStretch(const ColourStretch&) = delete;
  ColourStretch& operator=(const ColourStretch&) = delete;

 private:
  win::Dc& out_;
  bool set_;
  int old_ = 0;
};

}  // namespace

void TKxDib::Draw(win::Dc& ref, win::Dc& out, int16_t x, int16_t y, int16_t width, int16_t height, int16_t mode) {
  Draw(ref, out, TRect{x, y, x + width, y + height}, mode);
}

void TKxDib::Draw(win::Dc& ref, win::Dc& out, TRect r, int16_t mode) {
  // A failed DIB or a rectangle with zero width or height draws nothing.
  if (!IsOK() || r.right == r.left || r.bottom == r.top) return;
  std::shared_ptr<const win::Palette> previous;
  const bool palette = Info->biClrUsed > 0 && Info->biBitCount <= 8;
  if (palette) previous = out.SelectPalette(std::shared_ptr<const win::Palette>(CreatePalette()));
  // Width and height are taken as 16-bit values, like the rectangle's coordinates.
  const int32_t w = int16_t(Info->biWidth), h = int16_t(Info->biHeight);
  int32_t srcLeft = 0, srcTop = 0, srcWidth = w, srcHeight = h;
  // Natural mode draws pixel for pixel. Corners go to device units; a smaller rectangle crops the
  // source, and a larger one shrinks to the picture's size before going back to logical units.
  if (mode == kDrawNatural) {
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ref.LPtoDP(corners);
    if (corners[1].x - corners[0].x < w)
      srcWidth = corners[1].x - corners[0].x;
    else
      corners[1].x = corners[0].x + w;
    // StretchDIBits counts a bottom-up DIB's source from its lower-left corner. Starting at h
    // minus the visible height keeps the picture's top rows. Example: h 100 and 60 visible give
    // srcTop 40 and srcHeight 60.
    if (corners[1].y - corners[0].y < h)
      srcTop = h - (corners[1].y - corners[0].y), srcHeight = corners[1].y - corners[0].y;
    else
      corners[1].y = corners[0].y + h;
    ref.DPtoLP(corners);
    r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  } else if (mode == kDrawFit) {
    const double sx = double(Info->biWidth) / (r.right - r.left), sy = double(Info->biHeight) / (r.bottom - r.top);
    if (sx > sy)
      r.bottom = r.top + int16_t(std::floor(Info->biHeight / sx + 0.5));
    else
      r.right = r.left + int16_t(std::floor(Info->biWidth / sy + 0.5));
  }
  const ColourStretch stretch(out, Info->biBitCount > 1);
  win::StretchDIBits(out, r.left, r.top, r.right - r.left, r.bottom - r.top, srcLeft, srcTop, srcWidth, srcHeight,
                     BitsBytes(), InfoBytes(), Mode, win::SRCCOPY);
  // Puts back the palette the output DC had before drawing.
  if (palette) out.SelectPalette(previous);
}

// True only when at least one line reached the device.
bool TKxDib::DrawAt(win::Dc& dc, int16_t x, int16_t y) {
  if (!IsOK()) return false;
  return win::SetDIBitsToDevice(dc, x, y, win::DWORD(Info->biWidth), win::DWORD(Info->biHeight), 0, 0, 0,
                                win::UINT(Info->biHeight), BitsBytes(), InfoBytes(), Mode) > 0;
}

// --- TKxBitmap ---

TKxBitmap::TKxBitmap(const win::Dc& dc, const TKxDib& dib, std::unique_ptr<win::Palette> palette)
    : Bitmap(dib.IsOK() ? win::CreateDIBitmap(dc, dib.InfoBytes(), win::CBM_INIT, dib.BitsBytes(), dib.Mode)
                        : nullptr),
      Palette(std::move(palette)) {}

// Copies the top-left corner of source, at most maxWidth by maxHeight, row by row at the source's
// pixel depth. A failed creation leaves Bitmap null.
TKxBitmap::TKxBitmap(const win::Bitmap& source, int16_t maxWidth, int16_t maxHeight) {
  const int32_t w = std::min<int32_t>(source.Width(), maxWidth), h = std::min<int32_t>(source.Height(), maxHeight);
  Bitmap = win::Bitmap::Create(w, h, source.BitsPixel());
  if (!Bitmap) return;
  for (int32_t y = 0; y < h; ++y) std::copy_n(source.Row(y), w, Bitmap->Row(y));
}

TKxBitmap::TKxBitmap(TKxDib::FromClipboard, uint32_t ownerWindow) {
  if (!win::OpenClipboard(ownerWindow)) return;
  if (const std::shared_ptr<const win::Bitmap> held = win::GetClipboardBitmap())
    Bitmap = std::make_shared<win::Bitmap>(*held);
  win::CloseClipboard();
}

// A given palette is copied; without one, the DIB's own table is used when it has one.
TKxBitmap::TKxBitmap(const TKxDib& dib, const win::Palette* palette) {
  if (palette)
    Palette = std::make_unique<win::Palette>(*palette);
  else
    Palette = dib.CreatePalette();
  if (dib.IsOK())
    Bitmap = win::CreateDIBitmap(ScreenDc(), dib.InfoBytes(), win::CBM_INIT, dib.BitsBytes(), dib.Mode);
}

// r is updated to where the bitmap actually went, for both natural and fit modes. The raster
// abilities come from ref, while the metafile test is on out. Nothing is drawn without a bitmap or
// BitBlt support.
void TKxBitmap::Draw(win::Dc& ref, win::Dc& out, TRect& r, int16_t mode) {
  const int rasterCaps = ref.GetDeviceCaps(win::RASTERCAPS), technology = out.GetDeviceCaps(win::TECHNOLOGY);
  if (!Bitmap || !(rasterCaps & win::RC_BITBLT)) return;
  // A rectangle with no area falls back to natural size.
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) mode = kDrawNatural;
  int32_t w = Bitmap->Width(), h = Bitmap->Height();
  auto memory = win::Dc::CreateCompatible(&ref);
  memory->SelectBitmap(Bitmap);
  if (mode == kDrawNatural) {
    // Natural mode converts the bitmap's pixel size into ref's logical units. It gives the memory
    // DC ref's mapping, so the copy below happens at that logical size.
    win::POINT size[2] = {{0, 0}, {w, h}};
    ref.DPtoLP(size);
    w = size[1].x - size[0].x, h = size[1].y - size[0].y;
    memory->SetMapMode(ref.GetMapMode());
    memory->SetViewportExtEx(ref.GetViewportExt().cx, ref.GetViewportExt().cy);
    memory->SetWindowExtEx(ref.GetWindowExt().cx, ref.GetWindowExt().cy);
  }
  std::shared_ptr<const win::Palette> previous;
  // The palette is realised only on palette devices that are not metafiles; elsewhere colours go
  // through unchanged.
  const bool palette = Palette && (rasterCaps & win::RC_PALETTE) && technology != win::DT_METAFILE;
  if (palette) {
    auto shared = std::make_shared<const win::Palette>(*Palette);
    memory->SelectPalette(shared);
    previous = out.SelectPalette(shared);
  }
  if (mode == kDrawNatural) {
    // A larger rectangle centres the bitmap. A 100-wide bitmap in 0 to 300 gets left (0 + 300 -
    // 100) / 2 = 100 and right 200.
    if (r.right - r.left > w) r.left = (r.left + r.right - w) / 2, r.right = r.left + w;
    if (r.bottom - r.top > h) r.top = (r.top + r.bottom - h) / 2, r.bottom = r.top + h;
    win::BitBlt(out, r.left, r.top, w, h, memory.get(), 0, 0, win::SRCCOPY);
  } else {
    if (mode == kDrawFit) {
      const double sx = double(w) / (r.right - r.left), sy = double(h) / (r.bottom - r.top);
      if (sx > sy)
        r.bottom = r.top + int16_t(std::floor(h / sx + 0.5));
      else
        r.right = r.left + int16_t(std::floor(w / sy + 0.5));
    }
    const ColourStretch stretch(out, !Bitmap->Mono());
    win::StretchBlt(out, r.left, r.top, r.right - r.left, r.bottom - r.top, memory.get(), 0, 0, w, h,
                    win::SRCCOPY);
  }
  // Restores the output DC's earlier palette.
  if (palette) out.SelectPalette(previous);
}

// One shared 1 by 1 32-bit memory DC with raster-display capabilities. It is created on first use
// and serves as the reference DC where no window DC is given.
win::Dc& ScreenDc() {
  static win::Dc screen(win::Bitmap::Create(1, 1, 32), win::DeviceCaps{win::DT_RASDISPLAY, 1024, 768});
  return screen;
}

}  // namespace kxobject
