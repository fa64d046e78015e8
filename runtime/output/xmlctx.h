// The mark-up contexts' shared part: a document written to a file path,
// pictures copied into numbered files beside it, and the command links
// through which a generated page calls back into a server-side script.
// THTMLContext and TWMLContext derive from it; it is abstract (AddImage).
//
// What always holds:
//   1. A picture file is named: drive and directory of the document path,
//      the document's whole file name without its extension, the document
//      number and the picture counter as "%2.2d%2.2d", and the picture
//      type's extension (".BMP", ".GIF", ...). The counter starts at 1. A
//      number or counter beyond 99 is written "(n-c)" instead of the four
//      digits. So no two documents of one folder share a picture name: the
//      whole name tells "Kunden" from "Kundenliste", and since the number
//      part is either exactly four digits or ends in ")", no document's
//      name with its number part equals another document's name with a
//      number part (a document "Kun1" page 1 against "Kun" page 10). Within
//      a document every page and counter has its own name.
//   2. A picture file given by path is referred to relative to the
//      document's directory (its letters' case kept, "/" as separator). When no
//      relative path exists (the result is still absolute), the file is
//      copied into a new picture file and the page names only that file's
//      name and extension. A copy that fails leaves the page naming the
//      original path.
//   3. The file written carries exactly the name the page text uses. A
//      picture file that cannot be written (a read-only file of that name,
//      a full disk) sets PictureFailed, so that the document is reported as
//      not written; the page names no such picture.
//   4. Command links are "<script>?obj=<name>&amp;cmd=<command>", then
//      "&amp;<parameters>" when there are some and "&amp;sid=<n>" for a
//      session above 0. Name and command are percent-encoded outside the
//      URL-safe characters; the parameters are taken as the caller built
//      them. The link is at most 255 characters.
//   5. Attribute values are escaped (& < > " as entities), so a record value
//      never ends an attribute or opens a tag. Addresses keep entity
//      references already in them ("&amp;" of a command link).
//
// Its folder, runtime/output, is the layer of what forms and reports draw and
// print into: it knows the toolkit only, never data, forms or reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/output/textctx.h"
#include "runtime/toolkit/kxstream.h"
#include "runtime/toolkit/kxstring.h"

namespace reports {

// The number part of a picture file name (rule 1): "%2.2d%2.2d" while both
// fit two digits, else "(number-counter)".
std::string PictureNumber(int documentNumber, int counter);
// Drive, directory and file name without extension of a document path: what
// its picture file names begin with (rule 1).
std::string PictureFileStem(const std::string& documentPath);

// The generator named by every page and deck.
inline constexpr const char* kGeneratorName = "Quillmark Designer/3.0 [de] (Win32) [Quorvel GmbH]";

// The most characters of a command link.
inline constexpr int kMaxCommandUrl = 255;

// The numeric character reference ("&#8364;") of the Unicode character of
// a Windows-1252 byte.
std::string CharacterReference(unsigned char c);

// Escapes for attribute values: & < > " become entities, and the bytes 128
// to 159 (Windows-1252 characters such as the euro sign, which ISO 8859-1
// holds no letters at) character references; with keepEntities an "&" that
// begins an entity reference stays; with dollar (WML) "$" becomes "$$";
// with nonAscii (a UTF-8 document such as a WML deck) every byte above 127
// becomes a character reference.
enum : unsigned { kEscapeKeepEntities = 1, kEscapeDollar = 2, kEscapeNonAscii = 4 };
std::string EscapeAttribute(const char* text, unsigned flags = 0);

class TXMLContext : public TTextualContext {
 public:
  TXMLContext(const char* name, kxobject::TKxStream* output, const char* documentPath, int documentNumber);

  // The command link (at most kMaxCommandUrl characters).
  std::string BuildCommandUrl(const char* command, const char* parameters) const;
  // Places a picture given by its address; stretch scales it to the
  // rectangle.
  virtual void AddImage(int left, int top, int right, int bottom, bool stretch, const char* source,
                        const char* altText) = 0;

  void SetCommandLink(const char* command, const char* parameters) override;
  void DrawPictureFile(const TRect& rect, bool stretch, const char* fileName, const char* altText) override;
  void DrawPictureData(const TRect& rect, bool stretch, int pictureType, kxobject::TKxStream& stream,
                       const char* altText) override;
  void DrawGraphic(const TRect& rect, bool stretch, kxobject::TKxGraphic* graphic, const char* altText) override;

  int SessionId = 0;
  kxstring::TKxString ImageBase;
  kxstring::TKxString ScriptAddress;
  std::string DocumentPath;
  int DocumentNumber;
  int PictureCounter = 0;
  bool PictureFailed = false;  // see 3.

 protected:
  // Writes mark-up; a CR LF in it ends a line (the next line begins with
  // the indentation).
  void Emit(std::string_view markup);
  // Emit, then a line end.
  void Line(std::string_view markup);
  // The name of the next picture file of type (see 1.).
  std::string NewPictureFileName(int pictureType);
  // The address under which the page refers to fileName (see 2.).
  std::string PicturePath(const char* fileName);
  // The file name and extension of a path.
  static std::string NameAndExtension(const char* path);
};

}  // namespace reports
