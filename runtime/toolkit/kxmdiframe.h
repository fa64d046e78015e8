// The runtime's main frame around the document windows' client, the about
// box and the start logo.
//
// What always holds:
//   1. TKxMdiFrame owns the accelerator table it translates (AccTable); its
//      HAccel is that table's handle, or null without one. A new table
//      replaces (and deletes) the old one.
//   2. The help context for F1 is the application's while a box or dialog
//      runs, else that of the menu item last highlighted, else the active
//      child's, else 0 (GetHelpContext).
//   3. WM_HELP asks the client's help for a menu item's help context or
//      for the context id of what asked (the frame's help context of rule 2
//      when what asked has none: a system dialog over the frame); WM_WININICHANGE re-reads the
//      decimal separator. A menu item's help context is its id unless a
//      derived frame says otherwise (MenuHelpContext).
//   4. When the frame's window goes it removes the mouse hook of qmkhook
//      (it never installs one).
//   5. The about box shows the six texts it is given, each cut to its
//      field (40, 40, 40, 40, 80 and 255 characters), and the picture on the
//      place of dialog item 200 less 3 pixels a side; without a picture the
//      place stays empty.
//   6. The start logo is a top-most pop-up of its picture's size, centred
//      on the screen, shown without activation; it closes itself when its
//      time has passed (timer 1). Without a usable picture it shows nothing
//      and closes at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/decorated.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxdibctl.h"
#include "runtime/toolkit/kxmdi.h"

namespace kxmdi {

class TKxMdiFrame : public fw::TDecoratedMDIFrame {
 public:
  // menu: the bar until the client's kind-0 template decides (0: none).
  TKxMdiFrame(const char* title, const platform::ResId& menu);

  void SetAccTable(std::unique_ptr<TAccTable> table);
  TAccTable* GetAccTable() const { return AccTable.get(); }
  TKxMdiClient* GetKxClient() const { return dynamic_cast<TKxMdiClient*>(GetClientWindow()); }
  virtual uint16_t GetHelpContext();
  // The help context of the menu item with the id.
  virtual uint32_t MenuHelpContext(uint32_t id) const { return id; }

  void SetupWindow() override;
  void CleanupWindow() override;
  bool Find(fw::TEventInfo& e) override;

 protected:
  win::LRESULT EvHelp(win::WPARAM wParam, win::LPARAM lParam);
  void EvWinIniChange(const char* section);

 private:
  std::unique_ptr<TAccTable> AccTable;
};

class TInfoDlg : public kxdlg::TCenteredDlg {
 public:
  TInfoDlg(fw::TWindow* parent, const platform::ResId& resource, std::unique_ptr<kxobject::TKxDib> picture);

  void SetTexts(const std::string& name, const std::string& edition, const std::string& version,
                const std::string& legal, const std::string& authors, const std::string& description);
  void SetupWindow() override;

  kxobject::TDibControl* Picture;

#pragma pack(push, 1)
  struct TTransfer {
    char Name[41], Edition[41], Version[41], Legal[41], Authors[81], Description[256];
  };
#pragma pack(pop)
  static_assert(sizeof(TTransfer) == 501);
  TTransfer Buffer{};
};

class TStartLogo : public kxobject::TDibControl {
 public:
  static constexpr unsigned kCloseTimer = 1;
  TStartLogo(fw::TWindow* parent, std::unique_ptr<kxobject::TKxDib> picture, unsigned ms);
  ~TStartLogo() override;

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

 private:
  void EvTimer(win::UINT id);
  unsigned ms_;
  bool shows_;
};

}  // namespace kxmdi
