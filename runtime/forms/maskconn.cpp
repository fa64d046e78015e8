// The connection element (see maskconn.h).
#include "runtime/forms/maskconn.h"

#include "runtime/data/browfmt.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/toolkit/kxfont.h"

namespace forms {

using kxstring::StrDup;
using kxstring::StrFree;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// Record versions from which the condition string and the stored sub-form body are read.
constexpr int16_t kConditionVersion = 16, kSubFormVersion = 18;

// Nesting level of connection records being read, shared by every read in the process.
int32_t g_readDepth = 0;

// Counts the sub-forms being read inside each other.
class TDepthGuard {
 public:
  TDepthGuard() { ++g_readDepth; }
  // Runs on every return path, so the level drops back when the constructor leaves.
  ~TDepthGuard() { --g_readDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  // True once nesting passes kMaxSubFormDepth, e.g. with a limit of 8 on the ninth nested read.
  bool TooDeep() const { return g_readDepth > kMaxSubFormDepth; }
};

}  // namespace

TConnectionField::TConnectionField(TMaskPage* owner, const TRect& bounds, const char* linkName, uint16_t flags)
    : TMaskElement(owner, -2, bounds), LinkName(StrDup(linkName)), Flags(flags), SubForm(std::make_unique<TMultiMask>()) {
  Color = kWhite;
  RecordCode = kCodeConnection;
}

TConnectionField::TConnectionField(const TConnectionField& other)
    : TMaskElement(other),
      LinkName(StrDup(other.LinkName)),
      Flags(other.Flags),
      SubForm(std::make_unique<TMultiMask>()),
      Condition(StrDup(other.Condition)) {
  // The sub-form is copied by writing its body to memory and reading it back at the current file
  // version. The data source is not carried over.
  kxobject::TMemStream body(0, 1024);
  other.SubForm->WriteBody(body);
  body.Seek(0);
  SubForm->ReadBody(body, kMaskFileVersion);
}

TConnectionField::TConnectionField(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  RecordCode = kCodeConnection;
  LinkName = stream.ReadString();
  Flags = ReadWord(stream);
  if (version >= kConditionVersion) Condition = stream.ReadString();
  // The guard lives until the constructor ends, so sub-forms read below see this level counted.
  const TDepthGuard depth;
  if (depth.TooDeep() && stream.Status == 0) stream.Error(kxobject::kStreamReadError, 0);
  // On any failure, earlier or from the depth check, SubForm is still made, as an empty form, and
  // is never null.
  if (stream.Status != 0) {
    SubForm = std::make_unique<TMultiMask>();
    return;
  }
  if (version >= kSubFormVersion) {
    SubForm = std::make_unique<TMultiMask>();
    // A nonzero ReadBody result fails the stream unless it has already failed.
    if (SubForm->ReadBody(stream, version) != 0 && stream.Status == 0) stream.Error(kxobject::kStreamReadError, 0);
    return;
  }
  // Older records store a column layout instead. The sub-form is built from it through a local
  // cursor and detached before the cursor goes out of scope.
  const dataviews::TBrowserFormat columns(stream, false);
  dataviews::TZetDataSource cursor(LinkName ? LinkName : "", nullptr, Condition);
  SubForm = std::make_unique<TMultiMask>(columns, &cursor);
  SubForm->SetDataSource(nullptr);
}

TConnectionField::~TConnectionField() {
  // The sub-form is detached from its source before the names are freed.
  Release();
  StrFree(LinkName);
  StrFree(Condition);
}

char* TConnectionField::GetTypeName(char* buffer, int32_t size) const {
  return kxstring::StrLCopy(buffer, "Tabelle", size);
}

void TConnectionField::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  stream.WriteString(LinkName);
  WriteWord(stream, Flags);
  stream.WriteString(Condition);
  SubForm->WriteBody(stream);
}

void TConnectionField::SetColor(COLORREF color) {
  Color = color;
  // The new color is handed by address to every page of the sub-form.
  SubForm->ForEachPage([](TMaskPage* page, void* arg) { page->SetColor(*static_cast<COLORREF*>(arg)); }, &color);
}

int32_t TConnectionField::GetText(char* buffer, int32_t size) const {
  kxstring::StrLCopyOrEmpty(buffer, Condition, size);
  return 0;
}

void TConnectionField::SetFormatIndex(int16_t index) {
  FormatIndex = index;
  const TMask* outer = GetMask();
  // An index outside the outer mask's formats only sets FormatIndex.
  if (!outer || index < 0 || index >= outer->GetFormatCount()) return;
  SubForm->ForEachElement([](TMaskElement* element, void*) { element->SetFormatIndex(0); }, nullptr);
  while (SubForm->GetFormatCount() > 1) SubForm->RemoveFont(SubForm->GetFormatCount() - 1);
  const bool hadOne = SubForm->GetFormatCount() == 1;
  const int32_t at = SubForm->InsertFont(new kxfont::TKxFormat(*outer->GetFormat(index)));
  // The sub-form ends with exactly one format, a copy of the outer one, after its elements are
  // moved to format 0. With one old format, the one not at the insert position is removed.
  if (hadOne) SubForm->RemoveFont(at == 0 ? 1 : 0);
}

int32_t TConnectionField::GetTableHandle() const { return Source ? Source->GetTableHandle() : 0; }

void TConnectionField::Release() {
  if (!Source) return;
  SubForm->SetDataSource(nullptr);
  // Only an owned source is deleted; a borrowed outer source is just dropped.
  if (OwnsSource()) delete Source;
  Source = nullptr;
}

void TConnectionField::AttachDataSource() {
  Release();
  // An outer source name borrows the parent's source. Otherwise a new source is linked to the
  // parent and filtered by Condition.
  if (IsOuterSourceName(LinkName))
    Source = TMaskElement::GetDataSource();
  else
    Source = new dataviews::TZetDataSource(LinkName, TMaskElement::GetDataSource(), Condition);
  SubForm->SetDataSource(Source);
}

void TConnectionField::DataSourceChanged() {
  if (OwnsSource()) Source->Relink();
}

void TConnectionField::SetLinkName(const char* name) {
  // The field is rebound to the new name only if it was bound before the change.
  const bool bound = Source != nullptr;
  Release();
  kxstring::StrReplaceDup(LinkName, name);
  if (bound) AttachDataSource();
}

void TConnectionField::SetSubForm(std::unique_ptr<TMultiMask> form) {
  if (!form) return;
  // A null form is ignored; a new form takes over the current binding.
  if (Source) SubForm->SetDataSource(nullptr);
  SubForm = std::move(form);
  if (Source) SubForm->SetDataSource(Source);
}

}  // namespace forms
