// The automation registry (see automation.h).
#include "runtime/services/automation.h"

#include <cstring>
#include <exception>

#include "runtime/services/zetengine.h"

namespace shell {

namespace {

// The registry that new objects register with; constructors and destructors of TAutomatedObject
// read it.
TAutomationServer* current = nullptr;

constexpr uint16_t kFirstGroupMember = 233, kLastGroupMember = 235;

// The 8 bytes are copied rather than read through a cast, so an argument buffer of any alignment
// can be read.
double ReadReal(const uint8_t* at) {
  double value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteReal(uint8_t* at, double value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

TAutomationServer* AutomationServer() { return current; }

TAutomatedObject::TAutomatedObject() {
  if (current) handle_ = current->AddObject(this);
}

TAutomatedObject::~TAutomatedObject() {
  // An object built with no registry has handle 0, which maps to slot -10000, and RemoveObject
  // ignores that slot.
  if (current) current->RemoveObject(handle_);
  handle_ = 0;
}

TAutomationServer::TAutomationServer() { current = this; }

TAutomationServer::~TAutomationServer() {
  // Each destructor frees its own slot through RemoveObject (rule 5).
  for (size_t slot = 0; slot < objects_.size(); ++slot) delete objects_[slot];
  // Cleared only after the loop, because each deleted object's destructor must still find this
  // registry to free its slot.
  if (current == this) current = nullptr;
}

// Example: with the slots [a, null, c], a new object takes slot 1 and the handle 10001; with no
// free slot it is appended.
int32_t TAutomationServer::AddObject(TAutomatedObject* object) {
  for (size_t slot = 0; slot < objects_.size(); ++slot)
    if (!objects_[slot]) {
      objects_[slot] = object;
      return kFirstObjectHandle + int32_t(slot);
    }
  objects_.push_back(object);
  return kFirstObjectHandle + int32_t(objects_.size()) - 1;
}

void TAutomationServer::RemoveObject(int32_t handle) {
  // The subtraction is done in 64 bits, so a handle near INT32_MIN cannot overflow before the
  // range check.
  const int64_t slot = int64_t(handle) - kFirstObjectHandle;
  if (slot >= 0 && slot < int64_t(objects_.size())) objects_[size_t(slot)] = nullptr;
}

TAutomatedObject* TAutomationServer::FindObject(int32_t handle) const {
  const int64_t slot = int64_t(handle) - kFirstObjectHandle;
  return slot >= 0 && slot < int64_t(objects_.size()) ? objects_[size_t(slot)] : nullptr;
}

int32_t TAutomationServer::DefaultObjectHandle(uint16_t, uint16_t) { return 0; }

void TAutomationServer::UnregisterCommands() { ZetEngine().ExitCommands(); }

int16_t TAutomationServer::Forward(uint16_t member, uint16_t second, ZetArgDescriptor* args) {
  // A real result slot is zeroed first, so a member that writes no result leaves 0.
  if (args[0].type == 'R' && args[0].value) WriteReal(args[0].value, 0.0);
  double handle = args[1].value ? ReadReal(args[1].value) : 0.0;
  if (!(handle > -2147483648.0 && handle < 2147483648.0)) handle = 0.0;  // NaN or beyond 32 bits: no object
  int32_t objectHandle = int32_t(handle);
  if (objectHandle == 0) {
    objectHandle = DefaultObjectHandle(member, second);
    // The default handle is written back into the caller's argument, so the caller learns which
    // object was used.
    if (args[1].value) WriteReal(args[1].value, double(objectHandle));
  }
  const bool group = member >= kFirstGroupMember && member <= kLastGroupMember;
  TAutomatedObject* object = FindObject(group ? kFirstObjectHandle : objectHandle);
  return object ? object->Invoke(member, second, args) : kDispatchNoObject;
}

int16_t TAutomationServer::Dispatch(uint16_t member, uint16_t second, ZetArgDescriptor* args) {
  int32_t result;
  try {
    result = Forward(member, second, args);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    result = kDispatchException;
  } catch (...) {
    lastError_ = "Unknown exception in QMK service";
    result = kDispatchException;
  }
  if (result == 0) return 0;
  // Example: kDispatchNoObject (-2) becomes -1002 and an answer of 5 becomes -995; -32000 would
  // become -33000 and is clamped to -32768.
  result -= 1000;
  return int16_t(result < -32768 ? -32768 : result);
}

}  // namespace shell
