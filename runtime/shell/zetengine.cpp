// The real engine behind the shell's engine facade (see zetengine.h).
#include "runtime/shell/zetengine.h"

#include "engine/interface/include/zetcore.h"

namespace shell {

namespace {

// Buffer sizes in bytes for each text; each call may fill one byte less.
constexpr int kErrorTextSize = 255, kIndexNamesSize = 255, kIndexDescSize = 256, kStationTextSize = 2000;

// Runs an engine call that writes a text into a buffer of N bytes (capacity
// N - 1, the engine's way of counting).
template <int N, class Call>
std::string TextOf(Call call) {
  // Zero-filled, so a call that writes nothing gives "".
  char buffer[N] = {};
  call(buffer, N - 1);
  // Puts a terminator on the last byte whatever the engine wrote, so at most N - 1 characters come
  // back (254 for an error text).
  buffer[N - 1] = 0;
  return buffer;
}

class TCoreEngine final : public TZetEngine {
 public:
  TEngineError GetLastError() override {
    TEngineError error;
    // The lambda keeps the call's return as the error code while the call fills the buffer with
    // the text.
    error.text = TextOf<kErrorTextSize>([&](char* b, int n) { error.code = ZetGetLastError(b, n); });
    return error;
  }
  std::string RltnGetIndexNames(int32_t relation) override {
    return TextOf<kIndexNamesSize>([&](char* b, int n) { ZetRltnGetIndexNames(relation, b, n); });
  }
  TIndexDescription RltnGetIndexDesc(int32_t relation, const std::string& indexName) override {
    TIndexDescription index;
    // The call's return becomes the index's flag; its last argument is always passed as 0.
    index.description = TextOf<kIndexDescSize>(
        [&](char* b, int n) { index.flag = ZetRltnGetIndexDesc(relation, indexName.c_str(), b, n, 0); });
    return index;
  }
  TNetMonitorInfo GetNetMonitorInfo(int32_t cursor) override {
    TNetMonitorInfo info;
    info.stations = TextOf<kStationTextSize>([&](char* b, int n) {
      // The counts come back through pointers, the call's return becomes the result, and the
      // station text fills the buffer.
      info.result = ZetGetNetMonitorInfo(cursor, &info.users, &info.waitingUsers, &info.locks, b, n);
    });
    return info;
  }
  int32_t GetVersion() override { return ZetGetVersion(); }
  int32_t Login(uint32_t client) override { return ZetLogin(client); }
  int32_t Logout(uint32_t client) override { return ZetLogout(client); }
  int32_t ExitCommands() override { return ::ExitCommands(); }
  int32_t RegisterModifications() override { return ZetRegisterModifications(); }
};

// Null means the core engine serves every call.
TZetEngine* installed = nullptr;

}  // namespace

TZetEngine& ZetEngine() {
  // Built on first use and served while no engine is installed, so SetZetEngine(nullptr) goes back
  // to it.
  static TCoreEngine core;
  return installed ? *installed : core;
}

// Kept as a raw pointer that is never deleted here, so the caller must keep the engine alive while
// it is installed.
void SetZetEngine(TZetEngine* engine) { installed = engine; }

}  // namespace shell
