// A test whose settings folder (XDG_CONFIG_HOME, with the program's
// "qmkrun32" folder in it) is a fresh temporary folder, removed after the
// test with every test printer added.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/print/printers.h"
#include "platform/testing/temp_folder.h"

class SettingsHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = platform::testing::MakeTempFolder("qmk_reports");
    std::filesystem::create_directories(home_ / "qmkrun32");
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    platform::print::RemoveTestPrinters();
    std::filesystem::remove_all(home_);
  }
  std::filesystem::path home_;
};
