// The password and key prompt (see inputdlg.h).
#include "runtime/services/inputdlg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/dialogs/provider.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxnumedit.h"

namespace shell {

namespace {

// The message that asks about a character of a file name.
constexpr uint32_t kNameCharText = 50904;

// Bytes accepted as letters by ConfirmValidFileName; any other byte that is neither a digit nor
// listed punctuation makes it ask the user.
bool IsLetter(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F: case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return c >= 0xC0 && c != 0xD7 && c != 0xF7;
  }
}


constexpr int kResource = 10900, kPrompt = 200, kPassword = 201, kKey = 202;
constexpr int kPromptSize = 256, kPasswordSize = 41;
constexpr uint32_t kCaption = 50903;
// The key field holds the long integers but the smallest; reading an empty
// field gives one less than its minimum, the smallest long integer.
constexpr int32_t kKeyMin = INT32_MIN + 1, kKeyMax = INT32_MAX;

// The transfer record of the dialog: the prompt, the password, the key.
struct TInputRecord {
  char prompt[kPromptSize] = {};
  char password[kPasswordSize] = {};
  // INT32_MIN lies below the field's minimum and marks an empty key field, both in the buffer sent
  // to the dialog and in the one read back.
  int32_t key = INT32_MIN;

  // The controls' bytes, unpadded, in their creation order.
  static constexpr size_t kSize = kPromptSize + kPasswordSize + sizeof(int32_t);
  // The layout must follow the order in which the constructor creates the transfer-enabled
  // controls (prompt, password, key), with no padding between them.
  void Pack(uint8_t* bytes) const {
    std::memcpy(bytes, prompt, kPromptSize);
    std::memcpy(bytes + kPromptSize, password, kPasswordSize);
    std::memcpy(bytes + kPromptSize + kPasswordSize, &key, sizeof key);
  }
  void Unpack(const uint8_t* bytes) {
    std::memcpy(prompt, bytes, kPromptSize);
    std::memcpy(password, bytes + kPromptSize, kPasswordSize);
    std::memcpy(&key, bytes + kPromptSize + kPasswordSize, sizeof key);
  }
};

class TInputDialog : public kxdlg::TCenteredDlg {
 public:
  TInputDialog(fw::TWindow* owner, uint32_t helpContext)
      : kxdlg::TCenteredDlg(owner, kResource, kxapp::LoadText(kCaption).c_str(), helpContext) {
    (new fw::TStatic(this, kPrompt, kPromptSize))->EnableTransfer();
    (new fw::TEdit(this, kPassword, kPasswordSize))->EnableTransfer();
    (new kxnum::TLongIntEdit(this, kKey, kKeyMin, kKeyMax, true))->EnableTransfer();
  }
};

}  // namespace

int32_t InputDialogKey(std::optional<int32_t> typed) {
  if (!typed) return 0;
  // A typed 0 becomes INT32_MIN so callers can tell it from an empty field, which gives 0.
  return *typed == 0 ? INT32_MIN : *typed;
}

bool RunInputDialog(fw::TWindow* owner, const char* prompt, char* resultText, size_t resultLength,
                    int32_t* resultKey, uint32_t helpContext) {
  TInputRecord record;
  // The record is zeroed, so copying at most 254 characters keeps the prompt terminated within its
  // 256 bytes.
  std::strncpy(record.prompt, prompt ? prompt : "", kPromptSize - 2);
  uint8_t bytes[TInputRecord::kSize];
  record.Pack(bytes);
  TInputDialog dialog(owner, helpContext);
  dialog.SetTransferBuffer(bytes, sizeof bytes);
  // Cancel returns here, before either output is touched.
  if (dialog.Execute() != win::IDOK) return false;
  record.Unpack(bytes);
  if (resultText && resultLength) {
    // With resultLength 10 and a 12-character password, 9 characters are copied and resultText[9]
    // gets the zero.
    const size_t length = std::min({std::strlen(record.password), size_t(kPasswordSize - 1), resultLength - 1});
    std::memcpy(resultText, record.password, length);
    resultText[length] = 0;
  }
  // The sentinel read back means the key field was left empty.
  if (resultKey) *resultKey = InputDialogKey(record.key == INT32_MIN ? std::nullopt : std::optional(record.key));
  return true;
}

int ConfirmNameChar(win::HWND owner, char ch, const char* caption) {
  // ch is passed as an unsigned byte, so a character above 127 never arrives as a negative number.
  return kxapp::AppMessageBoxFmt(owner, kNameCharText, caption, uint8_t(ch), win::MB_YESNO | win::MB_ICONEXCLAMATION,
                                 0);
}

bool ConfirmValidFileName(win::HWND owner, const char* name, const char* caption) {
  for (const char* p = name; *p; ++p) {
    const uint8_t c = uint8_t(*p);
    // Only the first unusual character is asked about; an empty name passes without a question.
    if (IsLetter(c) || (c >= '0' && c <= '9') || std::strchr("_-.:\\/", c)) continue;
    // Any answer other than No lets the name through.
    return ConfirmNameChar(owner, *p, caption) != win::IDNO;
  }
  return true;
}

}  // namespace shell
