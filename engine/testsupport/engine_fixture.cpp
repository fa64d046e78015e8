/*
 * Gives each EngineTest a fresh temporary folder and a started engine, stopping the engine before
 * the folder and its files are removed; ScopedTempDir removes its own folder on destruction.
 */
#include "engine/testsupport/engine_fixture.h"

#include <stdlib.h>

#include "engine/units.h"
#include "platform/testing/temp_folder.h"

namespace zettest {

ScopedTempDir::ScopedTempDir() : path_(platform::testing::MakeTempFolder("zettest")) {}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void EngineTest::SetUp() {
  tempDir_ = platform::testing::MakeTempFolder("zettest");
  Units::StartEngine();
}

void EngineTest::TearDown() {
  Units::StopEngine();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::filesystem::remove_all(tempDir_, ec);
}

std::string EngineTest::TempPath(const std::string& name) const { return (tempDir_ / name).string(); }

}  // namespace zettest
