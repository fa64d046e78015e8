// The automation registry: every object that Lumo programs, the engine's host
// commands and the DDE server can reach gets a number, its object handle, and
// member calls by handle are forwarded to it.
//
// What always holds:
//   1. A handle is 10000 plus the object's slot in the registry's table; the
//      lowest free slot is taken first, so a handle is reused as soon as its
//      object dies. An object built while no registry exists has handle 0.
//   2. One registry exists at a time; AutomationServer() names it (null
//      before its creation and after its deletion). Objects register with it
//      in their constructor and leave it in their destructor.
//   3. Dispatch never lets an exception out: a std::exception keeps its text
//      as the last error text, anything else "Unknown exception in QMK
//      service", and the call answers -1 before mapping.
//   4. Dispatch maps every answer r other than 0 to r - 1000, clamped at
//      -32768 so that it never wraps; an unknown, freed or out-of-range
//      handle answers -2 (so -1002). Members 233-235 always go to slot 0,
//      and an empty slot 0 answers -2 as an unknown handle would.
//   5. The registry's destructor deletes the objects still registered; each
//      frees its own slot while the registry is still the current one.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface/include/zetcore.h"

namespace shell {

constexpr int32_t kFirstObjectHandle = 10000;
// Answers of Dispatch before its final mapping.
constexpr int16_t kDispatchException = -1, kDispatchNoObject = -2;

class TAutomationServer;

class TAutomatedObject {
 public:
  TAutomatedObject();
  virtual ~TAutomatedObject();
  TAutomatedObject(const TAutomatedObject&) = delete;
  TAutomatedObject& operator=(const TAutomatedObject&) = delete;

  // Runs a member; args as the engine hands them (result slot, object
  // handle, then the parameters).
  virtual int16_t Invoke(uint16_t member, uint16_t second, ZetArgDescriptor* args) = 0;
  // The engine table behind the object (a data window's), 0 for none.
  virtual int32_t GetTableHandle() const { return 0; }
  int32_t GetHandle() const { return handle_; }

 private:
  int32_t handle_ = 0;
};

class TAutomationServer {
 public:
  // Becomes the current registry (rule 2).
  TAutomationServer();
  virtual ~TAutomationServer();
  TAutomationServer(const TAutomationServer&) = delete;
  TAutomationServer& operator=(const TAutomationServer&) = delete;

  int32_t AddObject(TAutomatedObject* object);
  void RemoveObject(int32_t handle);
  TAutomatedObject* FindObject(int32_t handle) const;

  // args[0] is the result slot, args[1] the object handle as an 8-byte real.
  int16_t Dispatch(uint16_t member, uint16_t second, ZetArgDescriptor* args);
  const std::string& GetLastErrorText() const { return lastError_; }
  // A member that answers -1 without an exception names its failure here,
  // so the engine's box for the answer (-1001) tells what went wrong.
  void SetLastErrorText(std::string text) { lastError_ = std::move(text); }

  // The handle a call naming handle 0 goes to.
  virtual int32_t DefaultObjectHandle(uint16_t member, uint16_t second);
  // The host commands with the engine: this registry registers none and
  // ends the engine's at the end of a run.
  virtual void RegisterCommands() {}
  virtual void UnregisterCommands();

 private:
  int16_t Forward(uint16_t member, uint16_t second, ZetArgDescriptor* args);

  std::vector<TAutomatedObject*> objects_;  // index = slot; null = free
  std::string lastError_;
};

// The current registry, or null (rule 2).
TAutomationServer* AutomationServer();

}  // namespace shell
