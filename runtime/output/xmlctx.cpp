/*
 * Implements the mark-up layer shared by the subclasses: attribute escaping, command links, and
 * the picture files a page refers to. Emit and Line turn mark-up into indented lines through the
 * textual base's RawWrite and WriteLine. Every picture ends in DrawPictureFile, which derives its
 * address with PicturePath and hands it to the subclass's AddImage. Picture data and graphics are
 * first written to a new file named by NewPictureFileName. A picture file that cannot be written
 * sets PictureFailed, and PictureCounter rises with every name taken.
 */
#include "runtime/output/xmlctx.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxutil.h"

namespace reports {

namespace {

// at points to the "&". The result is true for "&amp;" or "&#228;" and false for "&;" or "& b",
// because at least one letter or digit must come before a ";".
bool BeginsEntity(const char* at) {
  const char* p = at + 1;
  if (*p == '#') ++p;
  const char* start = p;
  while (std::isalnum(static_cast<unsigned char>(*p))) ++p;
  return p > start && *p == ';';
}

// Letters, digits and "-", ".", "_" and "~" pass unencoded; every other byte, including those
// above 127, is written as %XX.
bool UrlSafe(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

std::string PercentEncode(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (UrlSafe(c)) {
      out += char(c);
    } else {
      char hex[4];
      // A blank becomes "%20". The four bytes hold "%XX" and the terminator.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// True when a path is still absolute: it names a drive or starts at a root.
bool IsAbsolute(const char* path) { return std::strchr(path, ':') || path[0] == '\\' || path[0] == '/'; }

// Applied only to the address the page uses, after any copy has already used the native path.
void Slashes(std::string& path) {
  for (char& c : path)
    if (c == '\\') c = '/';
}

// Copies the rest of source into a new file: kCopied, or what failed.
enum CopyResult { kCopied, kSourceFailed, kTargetFailed };
CopyResult WriteFile(const std::string& path, kxobject::TKxStream& source) {
  kxobject::TKxFileStream target(path.c_str(), kxobject::kFileCreate);
  if (target.Status != 0) return kTargetFailed;
  // Only the part from the source's current position to its end is copied; a source already read
  // to its end yields an empty file that still counts as kCopied.
  const int32_t count = source.GetSize() - source.GetPos();
  if (count > 0) target.CopyFrom(source, uint32_t(count));
  target.Flush();
  // Checking after Flush catches a write error that shows only on flushing. A source error is
  // reported only when the target succeeded.
  if (target.Status != 0) return kTargetFailed;
  return source.Status == 0 ? kCopied : kSourceFailed;
}

}  // namespace

std::string CharacterReference(unsigned char c) {
  const char one[2] = {char(c), 0};
  const std::string utf8 = platform::Cp1252ToUtf8(one);
  const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
  unsigned code = c;
  // Byte 0xE4 converts to C3 A4, which decodes to 228. Byte 0x80 converts to E2 82 AC, which
  // decodes to 8364. A result of any other length leaves the byte's own value.
  if (utf8.size() == 2) code = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
  if (utf8.size() == 3) code = ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
  return "&#" + std::to_string(code) + ";";
}

std::string EscapeAttribute(const char* text, unsigned flags) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      // With kEscapeKeepEntities, the "&amp;" of a command link stays as it is instead of becoming
      // "&amp;amp;".
      case '&': out += (flags & kEscapeKeepEntities) && BeginsEntity(p) ? "&" : "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '$': out += (flags & kEscapeDollar) ? "$$" : "$"; break;
      default: {
        const auto c = static_cast<unsigned char>(*p);
        // Bytes 128 to 159 always become references; bytes 160 to 255 stay raw unless
        // kEscapeNonAscii is set.
        if (c >= 0x80 && (c < 0xA0 || (flags & kEscapeNonAscii))) out += CharacterReference(c);
        else out += *p;
      }
    }
  }
  return out;
}

TXMLContext::TXMLContext(const char* name, kxobject::TKxStream* output, const char* documentPath, int documentNumber)
    : TTextualContext(name, output, false), DocumentPath(documentPath ? documentPath : ""),
      DocumentNumber(documentNumber) {}

void TXMLContext::Emit(std::string_view markup) {
  size_t start = 0;
  // Each CR LF ends its line through WriteLine. The rest after the last CR LF is written without a
  // line end, so "a\r\nb" gives the line "a" and leaves "b" open on the next line.
  for (size_t end; (end = markup.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    WriteLine(markup.data() + start, int(end - start));
  if (start < markup.size()) RawWrite(markup.data() + start, int(markup.size() - start));
}

void TXMLContext::Line(std::string_view markup) {
  Emit(markup);
  WriteLine("", 0);
}

std::string TXMLContext::BuildCommandUrl(const char* command, const char* parameters) const {
  // The fields are joined with "&amp;" because the link is written into attribute text.
  std::string url = std::string(ScriptAddress.CStr()) + "?obj=" + PercentEncode(Name.c_str()) +
                    "&amp;cmd=" + PercentEncode(command);
  if (parameters && *parameters) url += std::string("&amp;") + parameters;
  if (SessionId > 0) url += "&amp;sid=" + std::to_string(SessionId);
  // The cut comes last, after the session id, so the result never exceeds 255 characters.
  if (url.size() > size_t(kMaxCommandUrl)) url.resize(size_t(kMaxCommandUrl));
  return url;
}

void TXMLContext::SetCommandLink(const char* command, const char* parameters) {
  SetLink(BuildCommandUrl(command, parameters).c_str(), "");
}

std::string TXMLContext::NameAndExtension(const char* path) {
  char name[kxutil::kMaxPathLength + 1];
  // A null path gives the empty name.
  return kxstring::GetNameExt(name, path ? path : "", kxutil::kMaxPathLength);
}

std::string PictureNumber(int documentNumber, int counter) {
  char digits[40];
  // When both values lie in 0 to 99 the result is four digits: document 3 with counter 12 gives
  // "0312", and document 100 with counter 1 gives "(100-1)".
  if (documentNumber >= 0 && documentNumber <= 99 && counter >= 0 && counter <= 99)
    std::snprintf(digits, sizeof digits, "%2.2d%2.2d", documentNumber, counter);
  else
    std::snprintf(digits, sizeof digits, "(%d-%d)", documentNumber, counter);
  return digits;
}

std::string PictureFileStem(const std::string& documentPath) {
  char dir[kxutil::kMaxPathLength + 1];
  kxstring::GetDriveDir(dir, documentPath.c_str(), kxutil::kMaxPathLength);
  char nameExt[kxutil::kMaxPathLength + 1];
  std::string name = kxstring::GetNameExt(nameExt, documentPath.c_str(), kxutil::kMaxPathLength);
  const size_t dot = name.rfind('.');
  // Only the last extension is removed, so "a.b.htm" keeps "a.b".
  if (dot != std::string::npos) name.resize(dot);
  return dir + name;
}

std::string TXMLContext::NewPictureFileName(int pictureType) {
  // The counter is raised before use, so the first picture gets 1, and a number is used up even
  // when that file later fails to be written.
  return PictureFileStem(DocumentPath) + PictureNumber(DocumentNumber, ++PictureCounter) +
         kxobject::GetPictureTypeExtension(pictureType);
}

// The path is made relative keeping the case of its letters: a browser
// asks the file system for exactly the name in the tag, and ours tells
// "FOTO.JPG" from "foto.jpg".
std::string TXMLContext::PicturePath(const char* fileName) {
  char relative[kxutil::kMaxPathLength + 1];
  kxstring::MakeRelativeLinkPath(relative, fileName ? fileName : "", DocumentPath.c_str(), kxutil::kMaxPathLength);
  std::string result = relative;
  // A path that cannot be made relative is copied into a new file beside the document, and the
  // page then names only the copy's name and extension.
  if (IsAbsolute(relative)) {
    const std::string copy = NewPictureFileName(kxobject::GetPictureTypeOfFile(fileName));
    kxobject::TKxFileStream source(fileName, kxobject::kFileRead);
    // A source that cannot be opened, or that fails while being read, leaves the original path and
    // does not set PictureFailed; only a failed target sets it.
    if (source.Status == 0) {
      const CopyResult copied = WriteFile(copy, source);
      if (copied == kCopied) result = NameAndExtension(copy.c_str());
      if (copied == kTargetFailed) PictureFailed = true;
    }
  }
  // The slashes are turned last, so both the relative name and the copy's name use "/".
  Slashes(result);
  return result;
}

void TXMLContext::DrawPictureFile(const TRect& rect, bool stretch, const char* fileName, const char* altText) {
  AddImage(rect.left, rect.top, rect.right, rect.bottom, stretch, PicturePath(fileName).c_str(), altText);
}

void TXMLContext::DrawPictureData(const TRect& rect, bool stretch, int pictureType, kxobject::TKxStream& stream,
                                  const char* altText) {
  // The stream is copied from its current position. Only a complete copy is placed, through
  // DrawPictureFile, which finds the new file relative to the document.
  const std::string file = NewPictureFileName(pictureType);
  const CopyResult written = WriteFile(file, stream);
  if (written == kTargetFailed) PictureFailed = true;
  if (written == kCopied) DrawPictureFile(rect, stretch, file.c_str(), altText);
}

void TXMLContext::DrawGraphic(const TRect& rect, bool stretch, kxobject::TKxGraphic* graphic, const char* altText) {
  if (!graphic) return;
  // A raster graphic writes a BMP image; a metafile or sound its own form.
  const int type = graphic->type == kxobject::kPictureWmf || graphic->type == kxobject::kPictureWav ? graphic->type : 1;
  const std::string file = NewPictureFileName(type);
  {
    kxobject::TKxFileStream target(file.c_str(), kxobject::kFileCreate);
    if (target.Status != 0) {
      PictureFailed = true;
      return;
    }
    // A negative answer from Write means failure, and the picture is then not placed;
    // PictureFailed is set only by a stream error.
    const bool written = graphic->Write(target) >= 0;
    target.Flush();
    if (target.Status != 0) PictureFailed = true;
    if (!written || target.Status != 0) return;
  }
  DrawPictureFile(rect, stretch, file.c_str(), altText);
}

}  // namespace reports
