// Accelerator tables (see accel.h).
#include "platform/win/accel.h"

#include "platform/win/input.h"
#include "platform/win/menubar.h"
#include "platform/win/message.h"
#include "platform/win/system_internal.h"
#include "platform/win/window.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace win {

namespace {

// Maps a handle id to its own copy of the records. Ids start at 1 and only grow, so a destroyed
// table's id is never handed out again.
struct Tables {
  std::unordered_map<uint32_t, std::vector<ACCEL>> table;
  uint32_t next = 1;
};

Tables& State() {
  static Tables tables;
  return tables;
}

}  // namespace

HACCEL CreateAcceleratorTableA(const ACCEL* records, int count) {
  // A null array or a count below 1 gives an empty handle and stores nothing.
  if (!records || count < 1) return HACCEL();
  std::vector<ACCEL> copy(records, records + count);
  for (ACCEL& record : copy) record.fVirt &= uint16_t(~FACCEL_END);
  // FACCEL_END is cleared on every copy and then set on the last record only. For count 3, records
  // 0 and 1 end without the flag and record 2 carries it, whatever the caller passed in.
  copy.back().fVirt |= FACCEL_END;
  const uint32_t id = State().next++;
  State().table.emplace(id, std::move(copy));
  return HACCEL(id);
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* target, int count) {
  auto it = State().table.find(table.id);
  if (it == State().table.end()) return 0;
  const std::vector<ACCEL>& records = it->second;
  // A null target asks only for the number of records.
  if (!target) return int(records.size());
  // Examples: a count of -5 copies none; a count of 10 on a 3-record table copies 3.
  const int n = std::clamp(count, 0, int(records.size()));
  std::copy(records.begin(), records.begin() + n, target);
  return n;
}

// Answers true only when a table was removed, so destroying the same handle twice gives false the
// second time.
bool DestroyAcceleratorTable(HACCEL table) { return State().table.erase(table.id) != 0; }

HACCEL LoadAcceleratorsA(const platform::ResId& id) {
  std::vector<platform::Accel> table;
  // A missing or empty resource gives an empty handle.
  if (!platform::LoadAccelerators(id, table) || table.empty()) return HACCEL();
  std::vector<ACCEL> records;
  for (const platform::Accel& a : table) records.push_back({a.flags, a.key, a.command});
  return CreateAcceleratorTableA(records.data(), int(records.size()));
}

namespace {

bool Matches(const ACCEL& a, const MSG& msg) {
  if (a.fVirt & FVIRTKEY) {
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || msg.wParam != a.key) return false;
    const auto down = [](UINT vk) { return GetKeyState(int(vk)) < 0; };
    // Each modifier must be down exactly when its flag is set. For example, FVIRTKEY|FCONTROL on
    // 'S' matches Ctrl+S but not Ctrl+Shift+S. A negative GetKeyState value means the key is down.
    return down(VK_SHIFT) == bool(a.fVirt & FSHIFT) && down(VK_CONTROL) == bool(a.fVirt & FCONTROL) &&
           down(VK_MENU) == bool(a.fVirt & FALT);
  }
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  // A character record with FALT matches only the WM_SYSCHAR form; one without FALT matches only
  // WM_CHAR.
  return msg.wParam == a.key && (msg.message == WM_SYSCHAR) == bool(a.fVirt & FALT);
}

}  // namespace

bool TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg) {
  auto it = State().table.find(table.id);
  if (it == State().table.end() || !msg || !IsWindow(hwnd)) return false;
  // A key pressed with Alt makes the Alt a shortcut's, not the menu's.
  if ((msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR) && msg->wParam != VK_MENU)
    detail::Sys().altAlone = false;
  const std::vector<ACCEL> records = it->second;  // a command may destroy the table
  // The first matching record wins.
  for (const ACCEL& a : records) {
    if (!Matches(a, *msg)) continue;
    const HMENU bar = GetMenu(hwnd);
    const std::vector<int> path =
        FindMenuItem(bar, [&](HMENU m, int i) { return !GetSubMenu(m, i) && GetMenuItemID(m, i) == a.cmd; });
    // When the command is a plain item on the window's menu bar, the menu path opens first. If
    // that yields a different command, the key counts as handled and no WM_COMMAND is sent.
    if (!path.empty() && OpenMenuPath(hwnd, bar, path) != a.cmd) return true;
    // A high word of 1 in wParam marks the command as coming from an accelerator.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return true;
  }
  // No record matched, so the caller goes on to translate and dispatch the message.
  return false;
}

}  // namespace win
