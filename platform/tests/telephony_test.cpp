// Run-time libraries: only registered modules load, by a name compared as the
// system the runtime was written for compares it, and handles die with their
// FreeLibrary.
#include "platform/telephony.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both procedures have the same signature but give different results, so a test can tell which
// registration answered by the address that GetProcAddress returns.
int32_t Answer(const char*, const char*, const char*, const char*) { return 0; }
int32_t Refuse(const char*, const char*, const char*, const char*) { return -2; }

TEST(RunTimeLibraries, NothingLoadsUnlessRegistered) {
  EXPECT_EQ(platform::LoadLibrary(platform::kTelephonyLibrary), nullptr);
  EXPECT_EQ(platform::GetProcAddress(nullptr, platform::kRequestMakeCall), nullptr);
  // A null handle gets null from GetProcAddress and false from FreeLibrary.
  EXPECT_FALSE(platform::FreeLibrary(nullptr));
}

TEST(RunTimeLibraries, NamesCompareWithoutCaseDirectoryOrExtension) {
  const platform::ModuleRegistration tapi("TAPI32.DLL", {{platform::kRequestMakeCall, reinterpret_cast<void*>(&Answer)}});
  // Module names match without regard to case or to a leading directory in either separator style,
  // and a missing ".dll" extension still matches.
  for (const char* name : {"tapi32.dll", "Tapi32", "C:\\WINDOWS\\SYSTEM\\TAPI32.DLL", "/usr/lib/tapi32.dll"}) {
    const platform::HMODULE module = platform::LoadLibrary(name);
    ASSERT_NE(module, nullptr) << name;
    EXPECT_EQ(platform::GetProcAddress(module, platform::kRequestMakeCall), reinterpret_cast<void*>(&Answer)) << name;
    // This spelling is not a registered procedure name, so the lookup answers null.
    EXPECT_EQ(platform::GetProcAddress(module, "TAPIREQUESTMAKECALL"), nullptr) << name;
    EXPECT_TRUE(platform::FreeLibrary(module)) << name;
  }
  // A different extension, a shorter base name and an extra suffix all fail to match.
  for (const char* name : {"tapi32.exe", "tapi3.dll", "tapi32.dll.bak"})
    EXPECT_EQ(platform::LoadLibrary(name), nullptr) << name;
}

TEST(RunTimeLibraries, AFreedHandleIsDeadAndALaterRegistrationHidesAnEarlierOne) {
  auto first = std::make_unique<platform::ModuleRegistration>(
      "tapi32.dll", platform::ModuleProcs{{platform::kRequestMakeCall, reinterpret_cast<void*>(&Answer)}});
  // kept comes from the first registration and stays bound to its procedures.
  const platform::HMODULE kept = platform::LoadLibrary("tapi32.dll");
  {
    const platform::ModuleRegistration second("tapi32.dll",
                                              {{platform::kRequestMakeCall, reinterpret_cast<void*>(&Refuse)}});
    const platform::HMODULE module = platform::LoadLibrary("tapi32.dll");
    // Each LoadLibrary call gives a handle of its own.
    EXPECT_NE(module, kept);
    EXPECT_EQ(platform::GetProcAddress(module, platform::kRequestMakeCall), reinterpret_cast<void*>(&Refuse));
    EXPECT_TRUE(platform::FreeLibrary(module));
    // A second FreeLibrary on the same handle fails, and after freeing, the handle resolves
    // nothing.
    EXPECT_FALSE(platform::FreeLibrary(module));
    EXPECT_EQ(platform::GetProcAddress(module, platform::kRequestMakeCall), nullptr);
  }
  // When second goes out of scope, the name falls back to the first registration.
  const platform::HMODULE again = platform::LoadLibrary("tapi32.dll");
  EXPECT_EQ(platform::GetProcAddress(again, platform::kRequestMakeCall), reinterpret_cast<void*>(&Answer));
  EXPECT_TRUE(platform::FreeLibrary(again));
  // A module unregistered while loaded stays usable until freed.
  first.reset();
  // Once the registration is gone, new loads fail, but kept still resolves its procedure until it
  // is freed.
  EXPECT_EQ(platform::LoadLibrary("tapi32.dll"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(kept, platform::kRequestMakeCall), reinterpret_cast<void*>(&Answer));
  EXPECT_TRUE(platform::FreeLibrary(kept));
}

}  // namespace
