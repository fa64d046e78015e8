// The main window the data windows of a test live in.
//
// What always holds: the frame is an MDI frame of 640 x 480 at the screen's
// corner, shown, with its client made before the window is; the
// application owns it as its main window, so it goes with the application.
#pragma once

#include <memory>

#include "platform/framework/application.h"
#include "runtime/toolkit/kxmdiframe.h"

namespace dataviews_test {

struct TMainWindow {
  kxmdi::TKxMdiFrame* frame = nullptr;
  kxmdi::TKxMdiClient* client = nullptr;
};

// Makes the main window of the application and creates it; frame is null
// when the window could not be created.
inline TMainWindow MakeMainWindow(fw::TApplication& app) {
  auto main = std::make_unique<kxmdi::TKxMdiFrame>("QMK", platform::ResId());
  main->Attr.X = 0, main->Attr.Y = 0, main->Attr.W = 640, main->Attr.H = 480;
  main->Attr.Style |= win::WS_VISIBLE;
  TMainWindow made{main.get(), new kxmdi::TKxMdiClient(main.get())};
  app.SetMainWindow(std::move(main));
  if (!made.frame->Create()) made.frame = nullptr;
  return made;
}

}  // namespace dataviews_test
