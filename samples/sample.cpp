// The sample project's writer. The tables come first (through the engine),
// then the documents that name their fields, then the project that names
// the documents. Every text below is Windows-1252: umlauts as hex escapes, or
// octal ones where a letter that is a hex digit follows.
#include "samples/sample.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/base/globalmem.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/datasrc.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/browsedl.h"
#include "runtime/dataviews/datadlg.h"
#include "runtime/forms/maskactors.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskexpr.h"
#include "runtime/forms/maskfield.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/masklink.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/toolfilt.h"
#include "runtime/forms/zetmask.h"
#include "runtime/forms/zetmodule.h"
#include "runtime/reports/report.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/project.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxstream.h"

namespace sample {
namespace {

using kxobject::TRect;

// A failed step: its number and what went wrong.
struct TStepError {
  int32_t step;
  std::string text;
};

// The engine's last error as text.
std::string EngineError() {
  char text[256] = {};
  const int32_t code = ZetGetLastError(text, sizeof text - 1);
  return std::to_string(code) + " " + text;
}

// Throws the step's error unless result is at least 0.
int32_t Check(int32_t result, int32_t step, const std::string& what) {
  if (result < 0) throw TStepError{step, what + ": " + std::to_string(result) + " (" + EngineError() + ")"};
  return result;
}

// ---- tables ----

// The type letters of the table files: B byte, J yes/no, A choice, N automatic
// number, L link, P picture, R relation, Z time.
enum : uint16_t { C, S, I, F, B, J, D, M, A, N, L, P, R, Z };

struct TFieldRow {
  const char* name;
  uint16_t type, parameter;
  const char* first;
  const char* second;
};

// KUNDEN: customers are identified by their number.
const std::vector<TFieldRow> kCustomerFields = {
    {"KundenNr", N, 1, "", "KundenNr"},  {"Name", S, 30, "", ""},        {"Vorname", S, 20, "", ""},
    {"Stra\337e", S, 30, "", ""},         {"PLZ", S, 5, "", ""},          {"Ort", S, 24, "", ""},
    {"Telefon", S, 20, "", ""},          {"Kundenart", A, 0, "Privat,Firma,Verein,Beh\xF6rde", ""},
    {"Stammkunde", J, 0, "", ""},        {"Bemerkung", M, 0, "", ""},    {"Foto", P, 0, "", ""},
    {"Interessen", R, 0, "", "ARTIKEL"}, {"Volltext", R, 0, "", "WORTE"},
};
// ARTIKEL: articles are identified by their description.
const std::vector<TFieldRow> kArticleFields = {
    {"ArtikelNr", N, 1, "", "Bezeichnung"}, {"Bezeichnung", S, 40, "", ""}, {"Preis", F, 2, "", ""},
    {"Bestand", I, 0, "", ""},             {"Bild", P, 0, "", ""},
};
const std::vector<TFieldRow> kOrderFields = {
    {"BestellNr", N, 1, "", "BestellNr"}, {"Kunde", L, 0, "", "KUNDEN"}, {"Artikel", L, 0, "", "ARTIKEL"},
    {"Menge", I, 0, "", ""},             {"Datum", D, 0, "", ""},
};
// The word table of the full-text index over the customers' remarks.
const std::vector<TFieldRow> kWordFields = {{"Wort", S, 30, "", ""}, {"Anzahl", I, 0, "", ""}, {"Nr", N, 1, "", "Wort"}};

const std::vector<TFieldRow>* g_rows = nullptr;

void FieldProc(int32_t field, ZetFieldDef* def, uint32_t) {
  const TFieldRow& row = (*g_rows)[size_t(field - 1)];
  std::snprintf(def->name, sizeof def->name, "%s", row.name);
  std::snprintf(def->first, sizeof def->first, "%s", row.first);
  std::snprintf(def->second, sizeof def->second, "%s", row.second);
  def->type = row.type;
  def->parameter = row.parameter;
}

std::string PathIn(const std::string& folder, const char* name) { return folder + "/" + name; }

// Creates the table and opens it for everything: its relation handle.
int32_t CreateTable(const std::string& folder, const char* file, const std::vector<TFieldRow>& rows, int32_t step) {
  g_rows = &rows;
  const std::string path = PathIn(folder, file);
  Check(ZetRltnCreate(path.c_str(), "", 0, 2, int32_t(rows.size()), FieldProc, 0, 0), step,
        std::string("creating ") + file);
  return Check(ZetRltnOpen(path.c_str(), "", 0, 15), step, std::string("opening ") + file);
}

// ---- the data ----

const char* const kSurnames[] = {
    "M\xFCller", "Schmidt", "Schneider", "Fischer", "Weber",   "Meyer",      "Wagner",      "Becker",
    "Schulz",    "Hoffmann", "Sch\344fer", "Koch", "Bauer", "Richter",    "Klein",       "Wolf",
    "Schr\366der", "Neumann", "Schwarz", "Zimmermann", "Braun", "Kr\xFCger", "Hofmann", "Hartmann",
    "Lange",     "Schmitt",  "Werner",  "Schmitz", "Krause",  "Meier",      "Lehmann",     "Kaiser"};
const char* const kFirstNames[] = {"Anna",   "Bernd",  "Claudia", "Dieter",   "Elke",   "Frank",  "Gabi",
                                   "Hans",   "Ingrid", "J\xFCrgen", "Karin", "Lothar", "Monika", "Norbert",
                                   "Olga",   "Peter",  "Renate",  "Stefan",   "Tanja",  "Uwe",    "Vera",
                                   "Werner", "Yvonne", "J\xF6rg", "Sabine",   "Klaus",  "Petra",  "Thomas"};
const char* const kStreets[] = {"Hauptstra\337e", "Bahnhofstra\337e", "Gartenweg",  "Schulstra\337e",
                                "Lindenallee",       "Am Markt",            "Kirchgasse", "Rosenweg",
                                "Goethestra\337e", "Schillerplatz",      "M\xFChlenweg", "Birkenweg"};
struct TCity {
  const char* plz;
  const char* name;
  const char* area;
};
const TCity kCities[] = {{"10115", "Berlin", "030"},       {"20095", "Hamburg", "040"},
                         {"80331", "M\xFCnchen", "089"},   {"50667", "K\xF6ln", "0221"},
                         {"60311", "Frankfurt", "069"},    {"70173", "Stuttgart", "0711"},
                         {"40213", "D\xFCsseldorf", "0211"}, {"04109", "Leipzig", "0341"},
                         {"28195", "Bremen", "0421"},      {"01067", "Dresden", "0351"},
                         {"30159", "Hannover", "0511"},    {"90402", "N\xFCrnberg", "0911"}};
const char* const kKinds[] = {"Privat", "Firma", "Verein", "Beh\xF6rde"};
const char* const kArticleNames[kArticles] = {
    "Bleistift HB",         "Kugelschreiber blau", "F\xFCller schwarz",  "Radiergummi",        "Lineal 30 cm",
    "Schere",               "Klebestift",          "Heftklammern",       "Hefter",             "Locher",
    "Ordner A4 breit",      "Ordner A4 schmal",    "Register 1-10",      "Klarsichth\xFCllen", "Schreibblock kariert",
    "Schreibblock liniert", "Briefumschl\xE4ge DL", "Kopierpapier A4",   "Haftnotizen gelb",   "Textmarker gelb",
    "Textmarker gr\xFCn",   "Folienstift",         "Whiteboard-Marker",  "Pinnwandnadeln",     "B\xFCroklammern",
    "Stempelkissen",        "Datumstempel",        "Tischkalender",      "Wandkalender",       "Notizbuch A5",
    "Collegeblock",         "Zeichenblock A3",     "Buntstifte 12er",    "Wasserfarben",       "Pinselset",
    "Klebefilm",            "Paketband",           "Etiketten wei\xDF",  "Visitenkartenbox",   "Schreibtischlampe"};
// The sentences the remarks are made of; the full-text index finds their words.
const char* const kRemarks[] = {
    "Zahlt stets p\xFCnktlich per \334berweisung.",
    "W\xFCnscht Lieferung nur vormittags.",
    "Rabatt von 5 Prozent vereinbart.",
    "Kontakt auf der Messe in Leipzig.",
    "Rechnung bitte an die Buchhaltung senden.",
    "Bevorzugt Abholung im Lager.",
    "Hat nach dem Katalog gefragt.",
    "Skonto bei Zahlung innerhalb von 10 Tagen.",
    "Telefonisch am besten nachmittags erreichbar.",
    "Sammelrechnung am Monatsende."};

// Puts a block of bytes into a memo or blob of the cursor's record.
void PutMemo(int32_t cursor, const char* field, const std::string& text, int32_t step) {
  Check(ZetTableInitPutMemo(cursor, field), step, "memo");
  Check(ZetTablePutMemoBlock(text.data(), int32_t(text.size())), step, "memo block");
  Check(ZetTableDonePutMemo(cursor, field), step, "memo done");
}

// A picture field's blob: the kind word of embedded data of the format,
// then the picture file's bytes.
void PutPicture(int32_t cursor, const char* field, int32_t format, const std::string& bytes, int32_t step) {
  const uint16_t word = dataviews::BlobKindWord(format, true);
  std::string blob{char(word & 0xFF), char(word >> 8)};
  blob += bytes;
  Check(ZetTableInitPutBlob(cursor, field, int32_t(blob.size())), step, "picture");
  Check(ZetTablePutBlobBlock(blob.data(), int32_t(blob.size())), step, "picture block");
  Check(ZetTableDonePutBlob(cursor, field), step, "picture done");
}

void SetText(int32_t cursor, const char* field, const std::string& value, int32_t step) {
  Check(ZetTableSetStr(cursor, field, value.c_str()), step, std::string("field ") + field + " = " + value);
}

// The pixels of a small picture, red, green, blue per pixel, top row
// first: a diagonal blend of two colours with a frame.
std::vector<uint8_t> Pixels(int32_t size, uint32_t from, uint32_t to) {
  std::vector<uint8_t> rgb(size_t(size * size * 3));
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const int32_t t = (x + y) * 255 / (2 * size - 2);
      const bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t a = int32_t(from >> (16 - 8 * c) & 0xFF), b = int32_t(to >> (16 - 8 * c) & 0xFF);
        rgb[size_t((y * size + x) * 3 + c)] = frame ? 0x40 : uint8_t(a + (b - a) * t / 255);
      }
    }
  return rgb;
}

// The pixels as a BMP file, written by the toolkit's DIB.
std::string Bmp(int32_t size, const std::vector<uint8_t>& rgb) {
  const int32_t row = (size * 3 + 3) / 4 * 4;
  win::HGLOBAL block = win::GlobalAlloc(0, size_t(40 + row * size));
  auto* p = static_cast<uint8_t*>(win::GlobalLock(block));
  std::memset(p, 0, size_t(40 + row * size));
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, 40, 4), put(4, uint32_t(size), 4), put(8, uint32_t(size), 4), put(12, 1, 2), put(14, 24, 2);
  for (int32_t y = 0; y < size; ++y)  // bottom-up, blue green red
    for (int32_t x = 0; x < size; ++x)
      for (int32_t c = 0; c < 3; ++c)
        p[40 + size_t((size - 1 - y) * row + x * 3 + c)] = rgb[size_t((y * size + x) * 3 + 2 - c)];
  win::GlobalUnlock(block);
  kxobject::TKxDib dib(block, true);
  kxobject::TMemStream stream(4096, 4096);
  dib.WriteBmp(stream);
  std::string bytes(size_t(stream.Size), '\0');
  stream.Block->Get(0, bytes.data(), uint32_t(stream.Size));
  return bytes;
}

// The pixels as a JPEG file (baseline, quality 85).
std::string Jpeg(int32_t size, const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&info, &out, &length);
  info.image_width = JDIMENSION(size);
  info.image_height = JDIMENSION(size);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(rgb.data() + size_t(info.next_scanline) * size_t(size) * 3);
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), length);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

struct TTables {
  int32_t customers = 0, articles = 0, orders = 0, words = 0;
};

void FillArticles(const TTables& t, TSampleRandom& random) {
  const int32_t c = ZetTableCreate(t.articles);
  for (int32_t i = 0; i < kArticles; ++i) {
    Check(ZetTableAppend(c), 3, "article");
    SetText(c, "Bezeichnung", kArticleNames[i], 3);
    const int32_t cents = 50 + random.Below(9950);
    char price[32];
    std::snprintf(price, sizeof price, "%d.%02d", cents / 100, cents % 100);
    SetText(c, "Preis", price, 3);
    SetText(c, "Bestand", std::to_string(random.Below(500)), 3);
    PutPicture(c, "Bild", dataviews::kPictJpeg,
               Jpeg(48, Pixels(48, 0x204080 + uint32_t(i) * 0x050301, 0xF0E0A0 - uint32_t(i) * 0x020305)), 3);
    Check(ZetTableAppendConfirm(c), 3, "article confirm");
  }
  ZetTableDelete(c);
}

void FillCustomers(const TTables& t, TSampleRandom& random) {
  const int32_t c = ZetTableCreate(t.customers);
  for (int32_t i = 0; i < kCustomers; ++i) {
    Check(ZetTableAppend(c), 4, "customer");
    const TCity& city = kCities[random.Below(int32_t(std::size(kCities)))];
    SetText(c, "Name", kSurnames[random.Below(int32_t(std::size(kSurnames)))], 4);
    SetText(c, "Vorname", kFirstNames[random.Below(int32_t(std::size(kFirstNames)))], 4);
    // The draws are made one statement at a time, in the order the sample
    // has always had: its content must not depend on the compiler's order
    // of evaluating operands.
    const int32_t houseNumber = 1 + random.Below(120);
    const char* const street = kStreets[random.Below(int32_t(std::size(kStreets)))];
    SetText(c, "Stra\337e", std::string(street) + " " + std::to_string(houseNumber), 4);
    SetText(c, "PLZ", city.plz, 4);
    SetText(c, "Ort", city.name, 4);
    SetText(c, "Telefon", std::string(city.area) + " " + std::to_string(100000 + random.Below(900000)), 4);
    SetText(c, "Kundenart", kKinds[random.Below(4)], 4);
    SetText(c, "Stammkunde", random.Below(3) == 0 ? "Ja" : "Nein", 4);
    std::string remark = kRemarks[random.Below(int32_t(std::size(kRemarks)))];
    if (random.Below(2) == 0) remark += std::string("\r\n") + kRemarks[random.Below(int32_t(std::size(kRemarks)))];
    PutMemo(c, "Bemerkung", remark, 4);
    if (i % 5 == 0)
      PutPicture(c, "Foto", dataviews::kPictBitmap,
                 Bmp(32, Pixels(32, 0xC08040 + uint32_t(i) * 0x000103, 0x3060A0 + uint32_t(i) * 0x010000)), 4);
    Check(ZetTableAppendConfirm(c), 4, "customer confirm");
  }
  ZetTableDelete(c);
}

// The orders, each linked to a customer and an article (a link field holds
// the automatic number of its record). The link alone says whose order it
// is: the customer's form lists the orders that link the customer.
void FillOrders(const TTables& t, TSampleRandom& random) {
  const int32_t c = ZetTableCreate(t.orders);
  for (int32_t i = 0; i < kOrders; ++i) {
    Check(ZetTableAppend(c), 5, "order");
    const int32_t customer = 1 + random.Below(kCustomers);
    SetText(c, kCustomerLink, std::to_string(customer), 5);
    SetText(c, kArticleLink, std::to_string(1 + random.Below(kArticles)), 5);
    SetText(c, "Menge", std::to_string(1 + random.Below(20)), 5);
    char date[32];
    const int month = 1 + random.Below(12);
    const int day = 1 + random.Below(28);
    std::snprintf(date, sizeof date, "%02d.%02d.2025", day, month);
    SetText(c, "Datum", date, 5);
    Check(ZetTableAppendConfirm(c), 5, "order confirm");
  }
  ZetTableDelete(c);
}

// The articles a customer is interested in, entered in the customer's
// relation field: none to kMaxInterests different ones.
void FillInterests(TSampleRandom& random) {
  const int32_t entries = Check(ZetTableCreate(Check(ZetGetRltnHdl(kInterestsRelation), 5, "relation table")), 5,
                                "relation cursor");
  for (int32_t customer = 1; customer <= kCustomers; ++customer) {
    const int32_t count = random.Below(kMaxInterests + 1);
    const int32_t first = random.Below(kArticles);
    for (int32_t k = 0; k < count; ++k)
      Check(ZetTableChangeRelEntry(entries, uint32_t(customer), 0, 1 + (first + k * 7) % kArticles), 5,
            "relation entry");
  }
  ZetTableDelete(entries);
}

void MakeIndexes(const TTables& t) {
  Check(ZetRltnCreateIndex(t.customers, kNameIndex, "Name", 0, nullptr), 6, "name index");
  Check(ZetRltnCreateIndex(t.customers, kCityIndex, "Ort", 0, nullptr), 6, "city index");
  Check(ZetRltnCreateIndex(t.orders, kDateIndex, "Datum", 0, nullptr), 6, "date index");
  // A link field's name holds its target, which a description cannot spell:
  // the customer's link is named by its number among the user fields.
  Check(ZetRltnCreateIndex(t.orders, kCustomerIndex, "$2", 0, nullptr), 6, "customer index");
  ZetFullTextIndexRequest request{};
  request.relationField = "Volltext";
  request.indexRelation = "WORTE";
  request.fieldNames = "Bemerkung\0";
  Check(ZetRltnCreateFullTextIndex(t.customers, &request, nullptr), 6, "full-text index");
}

// ---- documents ----

// The width of a label and the distance from a label to its field: the
// longest label ("Stammkunde") fits in real fonts as well as in narrow ones.
constexpr int32_t kLabelWidth = 240, kFieldOffset = 260;
// The narrowest field: a short value (a postcode, "Nein", a number) shows
// whole in real fonts, whose digits are wider than the element's own
// width allows for.
constexpr int32_t kMinFieldWidth = 160;
// The width of a check box with its caption: the longest label's and more.
constexpr int32_t kCheckBoxWidth = 300;

// The element that shows the field on the page (not yet inserted), and the
// field's description.
forms::TMaskElement* FieldElement(forms::TZetMask& form, forms::TMaskPage* page, dataviews::TDataSource& source,
                                  const char* field, ZetFieldSpec& desc) {
  Check(source.GetFieldSpec(source.GetFieldNo(field), &desc), 7, std::string("field ") + field);
  forms::TMaskElement* element = form.CreateFieldElement(desc, false);
  if (!element) throw TStepError{7, std::string("no element shows ") + field};
  element->SetOwner(page);
  return element;
}

// A label and the table field's element beside it at (x, y); the field's
// width width (0: its own, at least kMinFieldWidth). A link field's label is
// its name without the target the engine adds (": (ARTIKEL)"). A yes/no
// field is a check box that is its own label: box and caption (the field's
// name) where the labels stand, so the focus shows on the caption.
void AddField(forms::TZetMask& form, forms::TMaskPage* page, dataviews::TDataSource& source, const char* field,
              int32_t x, int32_t y, int32_t width = 0, int32_t height = 0) {
  ZetFieldSpec desc{};
  forms::TMaskElement* element = FieldElement(form, page, source, field, desc);
  if (element->GetRecordCode() == forms::kCodeYesNo) {
    element->SetKind(forms::kCodeYesNo);
    element->SetBounds(x, y, x + kCheckBoxWidth, y + 50);
    page->InsertElement(-1, element);
    return;
  }
  TRect own;
  element->GetBounds(own);
  TRect bounds{x + kFieldOffset, y,
               x + kFieldOffset + (width ? width : std::max(own.right - own.left, kMinFieldWidth)),
               y + (height ? height : std::max(own.bottom - own.top, int32_t(50)))};
  element->AdjustBounds(bounds);
  element->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
  page->InsertElement(-1, element);
  const std::string label(desc.name, std::strcspn(desc.name, ":"));
  page->InsertElement(-1, new forms::TLabelElement(page, -1, TRect{x, y, x + kLabelWidth, y + 50}, label.c_str()));
}

// A memo or picture field shown as a button that opens the field in its
// editor window (the memo editor, the picture editor); its caption names the
// field, as the editor's caption then does.
void AddEditorButton(forms::TZetMask& form, forms::TMaskPage* page, dataviews::TDataSource& source, const char* field,
                     int32_t x, int32_t y) {
  ZetFieldSpec desc{};
  forms::TMaskElement* element = FieldElement(form, page, source, field, desc);
  element->SetKind(forms::kStyleButton);
  element->SetText(field);
  element->SetBounds(x, y, x + 300, y + 70);
  page->InsertElement(-1, element);
}

// A button that runs a macro of the form's program module; wide enough for
// its caption in real fonts.
void AddButton(forms::TMaskPage* page, const char* caption, const char* macro, int32_t x, int32_t y,
               int32_t width = 300) {
  auto* button = new forms::TMacroField(page, 0, TRect{x, y, x + width, y + 70}, forms::TMacroField::kMacroButton,
                                        caption);
  button->SetButtonType(forms::TMacroField::kMacroButton, macro);
  page->InsertElement(-1, button);
}

// The form a link field opens to choose its record ("...", F4, a key that
// names no record): the linked table's form, named on every link field of
// the form, the rows of its table view and of its lists included.
struct TLinkForm {
  const char* field;
  const char* form;
};
constexpr TLinkForm kLinkForms[] = {{kCustomerLink, kCustomerFormName}, {kArticleLink, kArticleFormName}};

void NameLinkForms(forms::TMask& form) {
  form.ForEachElement(
      [](forms::TMaskElement* element, void*) {
        if (auto* list = dynamic_cast<forms::TConnectionField*>(element)) NameLinkForms(list->GetSubForm());
        auto* link = dynamic_cast<forms::TLinkField*>(element);
        if (!link) return;
        char name[256] = "";
        link->GetFieldName(name, sizeof name - 1);
        for (const TLinkForm& l : kLinkForms)
          if (std::strcmp(name, l.field) == 0) link->SetAdlText(l.form);
      },
      nullptr);
}

// Gives the form its browser page (the data window's table view) over the
// element's column set, names the forms of its link fields, and writes it.
void WriteForm(forms::TZetMask& form, shell::TFormObject& element, dataviews::TDataSource& source,
               const std::string& path) {
  form.SetGeneration(1);
  shell::TZetProjectController::ConvertOldForm(form, &element, &source);
  NameLinkForms(form);
  Check(form.WriteToFile(path.c_str()), 8, "writing " + path);
}

// A date column's width in characters: a date has ten, and real fonts'
// digits are wider than their average character.
constexpr int16_t kDateColumnWidth = 12;

struct TColumn {
  const char* expression;
  int16_t width, decimals;
  const char* title;
};
dataviews::TBrowserFormat* Columns(std::initializer_list<TColumn> columns) {
  auto* format = new dataviews::TBrowserFormat;
  for (const TColumn& c : columns) format->InsertColumn(format->Count(), c.expression, c.width, c.decimals, c.title);
  return format;
}

// A field of a form's page and its width (0: as AddField chooses).
struct TPlaced {
  TPlaced(const char* name, int32_t width = 0) : name(name), width(width) {}
  const char* name;
  int32_t width;
};
// The width of a field that shows a date, and of one that shows the ID
// text of a linked record (an article's description).
constexpr int32_t kDateFieldWidth = 240, kLinkFieldWidth = 500;

// The form's page: its caption and size, the fields one below the other
// from the top.
forms::TMaskPage* FieldPage(forms::TZetMask& form, dataviews::TDataSource& source, const char* caption,
                            int32_t width, int32_t height, std::initializer_list<TPlaced> fields) {
  forms::TMaskPage* page = form.PageAt(0);
  page->SetCaption(caption);
  page->SetSize(width, height);
  int32_t y = 30;
  for (const TPlaced& field : fields) {
    AddField(form, page, source, field.name, 30, y, field.width, 50);
    y += 70;
  }
  return page;
}

// The record form of the customers: the address on the left, the picture
// and the remark on the right (beside the picture the buttons that open them
// in their editors), the orders below, the buttons at the bottom.
void WriteCustomerForm(const std::string& folder, shell::TFormObject& element, int32_t customers) {
  dataviews::TZetDataSource source(customers);
  forms::TZetMask form(1, &source);
  forms::TMaskPage* page = FieldPage(form, source, "Kunde", 1900, 1480,
                                     {"KundenNr", "Name", "Vorname", "Stra\337e", "PLZ", "Ort", "Telefon",
                                      "Kundenart", "Stammkunde"});
  AddField(form, page, source, "Foto", 1000, 30, 300, 300);
  AddField(form, page, source, "Bemerkung", 1000, 360, 640, 260);
  AddEditorButton(form, page, source, "Foto", 1580, 30);
  AddEditorButton(form, page, source, "Bemerkung", 1580, 110);
  // The customer's orders: the orders whose link names the customer shown
  // (the engine links the orders to the customer through that field), as
  // rows, which the form's edit mode edits as it edits the customer.
  dataviews::TZetDataSource orders("BESTELLUNGEN", &source, "");
  // The bit that lets the rows edit, in the element's flags and in its style
  // (where it grants the rows the edit permission).
  constexpr uint16_t kRowsEdit = 0x20;
  const std::unique_ptr<dataviews::TBrowserFormat> columns(
      Columns({{"BestellNr", 8, 0, "Nr."}, {"Datum", kDateColumnWidth, 0, "Datum"}, {kArticleLink, 30, 0, "Artikel"},
               {"Menge", 6, 0, "Menge"}}));
  auto* list = new forms::TConnectionField(page, TRect{30, 700, 1640, 1200}, "BESTELLUNGEN", kRowsEdit);
  list->SetName("Bestellungen");
  // Column titles, the current row's marker and the page buttons beside the
  // rows: a customer may have more orders than the rows show.
  list->SetStyleFlags(
      uint16_t(dataviews::kBrowseHeader | dataviews::kBrowseButtons | dataviews::kBrowseMarkers | kRowsEdit));
  list->SetSubForm(std::make_unique<forms::TMultiMask>(*columns, &orders));
  page->InsertElement(-1, list);
  AddButton(page, "N\344chster Kunde", "NaechsterKunde", 30, 1260);
  AddButton(page, "Bestellsumme", "Bestellsumme", 360, 1260);
  AddButton(page, "Volltext aktualisieren", "VolltextAktualisieren", 690, 1260, 400);
  element.SetColumns(new dataviews::TBrowserFormat(source.GetTableHandle()));
  WriteForm(form, element, source, PathIn(folder, kCustomerForm));
}

// A magnifier on the button face's grey, 18 x 18 pixels of 24 bits: the
// picture of the search form's button and of its tool button.
std::unique_ptr<kxobject::TKxDib> MagnifierPicture() {
  constexpr int16_t kSize = 18;
  forms::TDeviceBitmapHeader header;
  header.width = header.height = kSize;
  header.bytesPerRow = int16_t((kSize * 3 + 3) & ~3);
  header.bitsPerPixel = 24;
  std::vector<uint8_t> rows(size_t(header.bytesPerRow) * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int dx = x - 7, dy = y - 7, d2 = dx * dx + dy * dy;
      const bool rim = d2 >= 16 && d2 <= 30, glass = d2 < 16, handle = x >= 11 && y >= 11 && x - y >= -1 && x - y <= 1;
      uint8_t* p = &rows[size_t(y * header.bytesPerRow + x * 3)];
      const uint8_t grey = 0xC0;
      p[0] = rim || handle ? 0x30 : glass ? 0xFF : grey;  // blue
      p[1] = rim || handle ? 0x30 : glass ? 0xF0 : grey;  // green
      p[2] = rim || handle ? 0x30 : glass ? 0xD0 : grey;  // red
    }
  return forms::DibFromDeviceRows(header, rows.data());
}

// The dialog form "Kunde suchen", which the module's KundeSuchen opens: the
// customer's name and town, a button "Naechster Kunde" (its caption with
// the umlaut) with a magnifier that goes to the next customer, OK (number
// 1) and Abbrechen (number 2); its close event leaves the number of the
// customer it shows in T-Eingabe. A form run as a dialog shows no menu, keys
// or tool bar of its own (the program's frame waits while it runs), so the
// form carries none: its button is its command.
void WriteSearchForm(const std::string& folder, shell::TFormObject& element, int32_t customers) {
  dataviews::TZetDataSource source(customers);
  forms::TZetMask form(1, &source);
  forms::TMaskPage* page = FieldPage(form, source, "Kunde suchen", 1200, 480, {"Name", "Ort"});
  auto* next = new forms::TMacroField(page, 0, TRect{30, 200, 400, 280}, forms::TMacroField::kMacroButton,
                                      "N\344chster Kunde");
  next->SetButtonType(forms::TMacroField::kMacroButton, "NaechsterKunde");
  next->SetBitmap(MagnifierPicture());
  page->InsertElement(-1, next);
  for (const auto& [number, caption, left] : {std::tuple{1, "OK", 30}, std::tuple{2, "Abbrechen", 360}})
    page->InsertElement(-1, new forms::TMacroField(page, 0, TRect{left, 360, left + 300, 430}, uint16_t(number),
                                                    caption));
  form.SetFormText(dataviews::kEventClose, "T-Eingabe := Str(RecNo(KUNDEN))");
  element.SetColumns(Columns({{"Name", 20, 0, "Name"}, {"Ort", 20, 0, "Ort"}}));
  WriteForm(form, element, source, PathIn(folder, kSearchForm));
}

void WriteOrderForm(const std::string& folder, shell::TFormObject& element, int32_t orders) {
  dataviews::TZetDataSource source(orders);
  forms::TZetMask form(1, &source);
  FieldPage(form, source, "Bestellung", 1200, 420,
            {"BestellNr", {kCustomerLink, kLinkFieldWidth}, {kArticleLink, kLinkFieldWidth}, "Menge",
             {"Datum", kDateFieldWidth}});
  element.SetColumns(Columns({{"BestellNr", 8, 0, "Nr."}, {kCustomerLink, 8, -1, "Kunde"},
                              {kArticleLink, 30, -1, "Artikel"}, {"Menge", 6, 0, "Menge"},
                              {"Datum", kDateColumnWidth, -1, "Datum"}}));
  WriteForm(form, element, source, PathIn(folder, kOrderForm));
}

// The articles: a small record form whose data window opens on its table
// view (the column set: number, description, price, stock); below the
// picture the button that opens it in the picture editor.
void WriteArticleForm(const std::string& folder, shell::TFormObject& element, int32_t articles) {
  dataviews::TZetDataSource source(articles);
  forms::TZetMask form(1, &source);
  forms::TMaskPage* page =
      FieldPage(form, source, "Artikel", 1600, 420, {"ArtikelNr", "Bezeichnung", "Preis", "Bestand"});
  AddField(form, page, source, "Bild", 1000, 30, 300, 300);
  AddEditorButton(form, page, source, "Bild", 1260, 340);
  element.SetColumns(Columns({{"ArtikelNr", 8, 0, "Nr."}, {"Bezeichnung", 30, 0, "Bezeichnung"},
                              {"Preis", 10, 2, "Preis"}, {"Bestand", 8, 0, "Bestand"}}));
  WriteForm(form, element, source, PathIn(folder, kArticleForm));
}

// ---- reports ----

// One element of a report line: a label, a table field printing its value,
// or an expression.
struct TItem {
  enum Kind { kLabel, kField, kExpression } kind;
  const char* text;
  int32_t x, width;
};
using TLine = std::vector<TItem>;

// A report with one group: its file, the index it walks, the group
// expression and the lines of its sections.
struct TGroupReport {
  const char* file;
  const char* index;
  const char* group;
  TLine header, groupHeader, record, groupFooter, footer;
};

// Puts a line on a section: labels, the table's fields (each the element the
// form factory makes for its type, printing its value without a frame) and
// expressions.
void PutLine(forms::TZetMask& model, int32_t cursor, forms::TMaskPage* page, const TLine& line) {
  for (const TItem& item : line) {
    const TRect bounds{item.x, 0, item.x + item.width, 45};
    forms::TMaskElement* element = nullptr;
    if (item.kind == TItem::kLabel) {
      element = new forms::TLabelElement(page, -1, bounds, item.text);
    } else if (item.kind == TItem::kExpression) {
      // The reports' expressions are counts and sums of whole numbers: they
      // print without decimals (a single line's count byte is its format).
      auto* expression = new forms::TExpressionElement(page, 0, bounds, item.text);
      expression->SetLineCount(0);
      element = expression;
    } else {
      ZetFieldSpec desc{};
      Check(ZetTableGetFieldSpec(cursor, ZetTableGetFieldNo(cursor, item.text), &desc), 9,
            std::string("field ") + item.text);
      element = model.CreateFieldElement(desc, false);
      if (!element) throw TStepError{9, std::string("no element prints ") + item.text};
      if (auto* data = dynamic_cast<forms::TMaskField*>(element)) data->SetStaticOutput(1);
      element->SetOwner(page);
      // A list prints its values bare: no field frame ("Keiner"), as the
      // form model lays out a row of records.
      element->SetFrameStyle(0);
      element->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
    page->InsertElement(-1, element);
  }
}

// Writes the report over the relation: page header and footer empty, the
// report header, the group header, the records, the group footer and the
// report footer with their lines.
void WriteReport(const std::string& folder, int32_t relation, const TGroupReport& desc) {
  using namespace forms;
  struct {
    uint16_t kind;
    int32_t height;
    const TLine* line;
  } const sections[] = {{kPagePageHeader, 0, nullptr},         {kPageReportHeader, 100, &desc.header},
                        {kPageGroup, 70, &desc.groupHeader},    {kPageStandard, 50, &desc.record},
                        {kPageGroup, 80, &desc.groupFooter},    {kPageReportFooter, 80, &desc.footer},
                        {kPagePageFooter, 0, nullptr}};
  auto* model = new TZetMask(0, nullptr);
  reports::TKxReport report(model);
  const int32_t cursor = Check(ZetTableCreate(relation), 9, "report cursor");
  for (const auto& section : sections) {
    TMaskPage* page = model->CreatePage(section.kind, false);
    page->SetKind(section.kind);
    page->SetSize(1700, section.height);
    page->SetColor(0xFFFFFF);
    if (section.line == &desc.groupHeader) static_cast<TGroupPage*>(page)->SetGroupExpression(desc.group);
    model->Insert(page);
    if (section.line) PutLine(*model, cursor, page, *section.line);
  }
  ZetTableDelete(cursor);
  report.SetOrder((std::string(desc.index) + ".IND").c_str());
  report.MarginLeft = report.MarginRight = 150;
  report.MarginTop = report.MarginBottom = 150;
  const std::string path = PathIn(folder, desc.file);
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileCreate);
  Check(report.Write(file), 9, "writing " + path);
}

// "Kundenliste": the customers by city, counted per city ("[1]": the
// accumulator that the group of level 1 starts again) and in all.
const TGroupReport kCustomerList = {
    kCustomerReport, kCityIndex, "Ort",
    {{TItem::kLabel, "Kundenliste", 0, 400}},
    {{TItem::kLabel, "Ort:", 0, 150}, {TItem::kField, "Ort", 150, 600}},
    {{TItem::kField, "Name", 100, 400}, {TItem::kField, "Vorname", 520, 300},
     {TItem::kField, "Stra\337e", 840, 500}, {TItem::kField, "PLZ", 1360, 150}},
    {{TItem::kLabel, "Kunden im Ort:", 100, 400}, {TItem::kExpression, "Count[1](Name)", 520, 300}},
    {{TItem::kLabel, "Kunden insgesamt:", 0, 400}, {TItem::kExpression, "Count(Name)", 520, 300}}};

// "Bestellungen je Kunde": every customer's orders with the quantity summed.
// The links print as link fields: the ID text of the record they link (the
// customer's number, the article's description), never the bare number.
const TGroupReport kOrdersPerCustomer = {
    kOrderReport, kCustomerIndex, "Kunde",
    {{TItem::kLabel, "Bestellungen je Kunde", 0, 800}},
    {{TItem::kLabel, "Kunde:", 0, 150}, {TItem::kField, kCustomerLink, 150, 300}},
    {{TItem::kField, "BestellNr", 100, 200}, {TItem::kField, "Datum", 320, 250},
     {TItem::kField, kArticleLink, 600, 600}, {TItem::kField, "Menge", 1220, 150}},
    {{TItem::kLabel, "Menge des Kunden:", 100, 400}, {TItem::kExpression, "Sum[1](Menge)", 520, 300}},
    {{TItem::kLabel, "Menge insgesamt:", 0, 400}, {TItem::kExpression, "Sum(Menge)", 520, 300}}};

// ---- program texts ----

// The customer form's module: the procedures its buttons and the menu
// "Module" run.
// KundeSuchen runs the dialog form "Kunde suchen" on the customer shown
// (the runtime's command ExecDialog, by its German name); after OK the
// window shows the customer the dialog ended on, which the dialog's close
// event left in the input variable T-Eingabe (ShowRec; Cancel shows the
// customer as before).
// NaechsterKunde moves the table and has the form take its record up
// ("Auffrischen"); Bestellsumme sums the quantity over the orders that link
// the customer shown and tells it ("Mitteilung", a command of the runtime).
// The engine never indexes a remark by itself: the program keeps the
// full-text index over "Bemerkung" with the build's own field list, word
// table and relation table (named with its extension, since the customers'
// relation field "Volltext" has the same name). VolltextAktualisieren adds
// the customer shown as the table holds it, so the words of a remark written
// or imported are found (a remark still being typed is not written yet, and
// the button does not write it); an add never takes words out, so a customer keeps being found by
// the words of a former remark, and an add repeated enters its words again
// (a query still finds the customer once).
// VolltextNeuAufbauen builds the whole index anew: the build empties the
// relation table and rewrites the word table, so the index afterwards holds
// exactly the remarks as they are, however often it runs.
const char kModuleText[] =
    "PROCEDURE NaechsterKunde\r\n"
    "  NextRec(KUNDEN)\r\n"
    "  Auffrischen\r\n"
    "ENDPROC\r\n"
    "PROCEDURE KundeSuchen\r\n"
    "  IF StarteDialog('KUNDEN.Kunde_suchen', RecNo(KUNDEN)) = 1\r\n"
    "    DatensatzAnzeigen(Val(T-Eingabe))\r\n"
    "  END\r\n"
    "ENDPROC\r\n"
    "PROCEDURE Bestellsumme\r\n"
    "  Mitteilung('Bestellte Menge: ' + Str(LinkSum(BESTELLUNGEN.Menge)))\r\n"
    "ENDPROC\r\n"
    "PROCEDURE VolltextAktualisieren\r\n"
    "  ScanRec(KUNDEN, WORTE, VOLLTEXT.REL, Fields(Bemerkung))\r\n"
    "ENDPROC\r\n"
    "PROCEDURE VolltextNeuAufbauen\r\n"
    "  ScanRecs(KUNDEN, WORTE, VOLLTEXT.REL, Fields(Bemerkung))\r\n"
    "ENDPROC\r\n";

// The job: every order with its date, customer, article and quantity. A
// link field reads as the number it holds, so the article's name, which
// identifies it in forms and reports, is read through the link.
const char kJobText[] =
    ".REPORT\r\n"
    ".PROLOG\r\n"
    "Bestellungen\r\n"
    ".DATA\r\n"
    "$(BestellNr:6) $(Datum:10) $(Kunde:6) $(Artikel.Bezeichnung:30) $(Menge)\r\n";

// The letter the text file functions' examples read (Windows-1252, each
// line ended by CR LF).
const char kLetterText[] =
    "Guten Tag,\r\n"
    "Ihre Bestellung ist unterwegs.\r\n"
    "Mit freundlichen Gr\xFC\xDF" "en\r\n";

void WriteTextFile(const std::string& path, const char* text) {
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileCreate);
  file.WriteHuge(text, uint32_t(std::strlen(text)));
  if (file.Status != 0) throw TStepError{10, "writing " + path};
}

// ---- the project ----

void WriteProject(const std::string& folder, const TTables& t) {
  shell::TZetProject project;
  project.SetName("Bestellungen");
  project.About[0] = "Beispielprojekt Bestellungen";
  project.Note = "Kunden, Artikel und ihre Bestellungen";
  // A table of the project in its folder, with its elements.
  const auto table = [&project](const char* name, const char* file, std::initializer_list<shell::TZetObject*> elements) {
    auto* family = new shell::TZetFamily(name, file);
    family->SetLocation(shell::kInProjectDir);
    for (shell::TZetObject* element : elements) family->Insert(element);
    project.Insert(family);
  };
  auto* customerForm = new shell::TFormObject(kCustomerFormName, kCustomerForm);
  auto* articleForm = new shell::TFormObject(kArticleFormName, kArticleForm);
  auto* orderForm = new shell::TFormObject("Bestellungen", kOrderForm);
  auto* searchForm = new shell::TFormObject("Kunde_suchen", kSearchForm);
  // The customers' form has a window of its own: the program opens it at
  // start (the other forms, which may close, wait to be chosen).
  customerForm->WindowFlag = 1;
  table("KUNDEN", kCustomerTable,
        {customerForm, new shell::TReportObject("Kundenliste", kCustomerReport),
         new shell::TModuleObject("Kunden_", kModuleFile), searchForm});
  table("ARTIKEL", kArticleTable, {articleForm});
  table("BESTELLUNGEN", kOrderTable,
        {orderForm, new shell::TReportObject("Bestellungen je Kunde", kOrderReport),
         new shell::TJobObject("Bestellliste", kJobFile)});
  table("WORTE", kWordTable, {});

  WriteCustomerForm(folder, *customerForm, t.customers);
  WriteOrderForm(folder, *orderForm, t.orders);
  WriteArticleForm(folder, *articleForm, t.articles);
  WriteSearchForm(folder, *searchForm, t.customers);
  WriteReport(folder, t.customers, kCustomerList);
  WriteReport(folder, t.orders, kOrdersPerCustomer);

  forms::TZetModule module;
  Check(module.Create(kModuleText), 10, "module text");
  if (!module.WriteToFile(PathIn(folder, kModuleFile).c_str())) throw TStepError{10, "writing the module"};
  WriteTextFile(PathIn(folder, kJobFile), kJobText);
  WriteTextFile(PathIn(folder, kLetterFile), kLetterText);

  kxobject::TKxFileStream file(PathIn(folder, kProjectFile).c_str(), kxobject::kFileCreate);
  project.Write(file);
  if (file.Status != 0) throw TStepError{11, "writing the project file"};
  Check(project.WriteConfig(PathIn(folder, kConfigFile).c_str()), 11, "writing the configuration file");
}

// Compiled code names the tables by their numbers in the session that
// compiles it, and the host's commands by theirs, so the module is compiled
// in the session the runtime makes: the runtime's host commands registered,
// the project opened by its controller, its tables opened one by one in the
// project's order, as the base window opens them.
void CompileModules(const std::string& folder) {
  ZetRltnCloseAll();
  struct THostCommands {
    THostCommands() { shell::ZetEngine().RegisterCommands(shell::BuildHostCommandRecords()); }
    ~THostCommands() { shell::ZetEngine().ExitCommands(); }
  } commands;
  shell::TZetProjectController controller;
  const int32_t opened = controller.OpenProject(PathIn(folder, kProjectFile).c_str(), "", 0);
  if (opened < 0) throw TStepError{12, "opening the project: " + controller.GetLastMessage()};
  shell::TZetProject& project = *controller.Project();
  for (int32_t t = 0; t < project.Count; ++t)
    Check(project.FamilyAt(t)->OpenRelation("", 0), 12, std::string("opening ") + project.FamilyAt(t)->GetName());
  const int32_t compiled = controller.CompileAllModules();
  controller.CloseProject();
  Check(compiled, 12, "compiling the module");
}

}  // namespace

int32_t MakeSample(const std::string& folder, std::string& error) {
  try {
    TTables t;
    t.articles = CreateTable(folder, kArticleTable, kArticleFields, 1);
    t.words = CreateTable(folder, kWordTable, kWordFields, 1);
    t.customers = CreateTable(folder, kCustomerTable, kCustomerFields, 1);
    t.orders = CreateTable(folder, kOrderTable, kOrderFields, 1);
    TSampleRandom random(20250101);
    FillArticles(t, random);
    FillCustomers(t, random);
    FillOrders(t, random);
    FillInterests(random);
    MakeIndexes(t);
    WriteProject(folder, t);
    CompileModules(folder);
    ZetRltnCloseAll();
    return 0;
  } catch (const TStepError& failure) {
    ZetRltnCloseAll();
    error = failure.text;
    return -failure.step;
  }
}

}  // namespace sample
