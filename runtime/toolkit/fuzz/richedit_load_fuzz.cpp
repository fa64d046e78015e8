// Fuzzes the rich-edit window's text loading: the input is a text file as
// the window reads it (the first byte chooses the OEM conversion and the
// place of the insert). It is loaded whole, saved, inserted into the middle
// and paginated; what was loaded without conversion must save back as the
// same bytes (cut to the limit), keyword formatting and the search must stay
// inside the text, and pagination must end. Seeds come from the window's own
// writer (kxtexted_test.cpp writes them with KXRICHEDIT_WRITE_FUZZ_SEEDS=<folder>).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/fonts/font.h"
#include "platform/win/window.h"
#include "runtime/toolkit/kxrichedit.h"
#include "runtime/toolkit/kxtexted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (platform::fonts::SetTestFont(true), win::RegisterControlClasses(), true);
  (void)once;
  if (size < 1) return 0;
  const bool oem = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto* top = new fw::TWindow(nullptr, "Fuzz");
  top->Attr.W = 200, top->Attr.H = 100;
  top->Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
  auto* edit = new kxrichedit::TKxRichEdit(top, 201, "", 0, 0, 200, 100);
  edit->TextLimit = 4096;
  if (!top->Create()) std::abort();
  for (const char* k : {"wenn", "dann", "\xe4nde", "x"}) edit->AddKeyword(k);

  kxobject::TMemStream in(0, 256);
  in.WriteHuge(bytes.data(), uint32_t(bytes.size()));
  in.Seek(0);
  edit->LoadFromStream(in, oem);
  kxobject::TMemStream out(0, 256);
  if (edit->WriteToStream(out) != 0) std::abort();
  const std::string saved(reinterpret_cast<const char*>(out.Block ? out.Block->Data : nullptr), size_t(out.Size));
  if (!oem && saved != bytes.substr(0, 4096)) std::abort();

  const int length = int(saved.size());
  edit->SetSelection(length / 2, length / 2 + data[0] / 2);
  in.Seek(0);
  edit->InsertFromStream(in, !oem);
  edit->SearchStep(dialogs::FR_REPLACEALL | dialogs::FR_DOWN, "a", "aa");
  char word[41];
  edit->GetWordAtCaret(word, 40);
  if (std::strlen(word) > 40) std::abort();

  auto dc = win::Dc::CreateCompatible(nullptr);
  kxtexted::TKxRichEditPrintout printout(*edit, "Fuzz");
  printout.SetPrintParams(dc.get(), {dc->GetDeviceCaps(win::HORZRES), dc->GetDeviceCaps(win::VERTRES)});
  if (printout.PageCount > int(edit->SendMessage(win::WM_GETTEXTLENGTH))) std::abort();
  delete top;
  win::ResetWindowSystem();
  return 0;
}
