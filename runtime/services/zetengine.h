// The shell's view of the engine: the calls of the exported engine interface
// that the shell's windows and dialogs make, behind one abstract class, so
// that the shell runs on the real engine and its tests on a scripted one.
//
// What always holds:
//   1. Texts come back as std::string, cut where the engine call is bounded
//      (the sizes named beside each call); no caller hands the engine a
//      buffer of its own.
//   2. Codes are passed on as the engine answers them; the facade maps
//      nothing.
//   3. ZetEngine() is the engine in use: the real one unless a test has put
//      its own in place with SetZetEngine (null puts the real one back).
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"

namespace shell {

struct TEngineError {
  int32_t code = 0;  // the last error word: minus the error number, 0 for none
  std::string text;
};

struct TNetMonitorInfo {
  int32_t result = 0;
  uint16_t users = 0, waitingUsers = 0, locks = 0;
  std::string stations;  // the station text, at most 1,999 bytes
};

// Where the last compile error lies: its 0-based position and the text in
// which the engine found it (at most 254 bytes).
struct TErrorPosition {
  int32_t position = 0;
  std::string text;
};

// A built-in function's description: result 0, or -203 for a name that is
// no keyword or has none; the help text (at most 254 bytes) and the
// signature, result letter first (at most 39 bytes).
struct TFunctionDescription {
  int32_t result = 0;
  uint32_t paramCount = 0;
  std::string help, signature;
  uint32_t flag = 0;
};

struct TIndexDescription {
  int32_t flag = 0;  // 1 unique, 0 not, negative an engine error
  std::string description;  // at most 255 bytes
};

// The host's call-backs as the engine takes them at start-up.
struct THostProcs {
  ZetExecCommandProc exec = nullptr;
  ZetCursorQueryProc tableOf = nullptr;
  ZetErrorTextProc errorText = nullptr;
  ZetLookupProc lookup = nullptr;
  ZetDescribeProc describe = nullptr;
  ZetDispatchProc run3 = nullptr, run4 = nullptr, run5 = nullptr;
};

// A text compiled against the active table and run: 0 or the engine's
// answer, and the last value as text (at most 255 bytes).
struct TSolved {
  int32_t result = 0;
  std::string value;
};

class TZetEngine {
 public:
  virtual ~TZetEngine() = default;
  // Reads and clears the last error (at most 255 bytes of text).
  virtual TEngineError GetLastError() = 0;
  // The index file names of a relation separated by "," (at most 254 bytes).
  virtual std::string RltnGetIndexNames(int32_t relation) = 0;
  virtual TIndexDescription RltnGetIndexDesc(int32_t relation, const std::string& indexName) = 0;
  virtual TNetMonitorInfo GetNetMonitorInfo(int32_t cursor) = 0;
  // Expression checks of a text against a cursor's table (0 the active
  // one): 0 when it is valid, else the engine's answer (the position of a
  // compile error, or minus a run error). The compiled code is dropped.
  virtual int32_t CheckExpression(int32_t cursor, const std::string& text) = 0;
  virtual int32_t Tokenize(int32_t cursor, const std::string& text) = 0;
  virtual int32_t TokenizeSelection(int32_t cursor, const std::string& text) = 0;
  virtual TErrorPosition GetLastErrorPos() = 0;
  // Open tables: relation handles run from 1 to GetNumRelations; a name is
  // the table's file name (at most 43 bytes), with its extension when asked.
  virtual int32_t GetNumRelations() = 0;
  virtual std::string RltnGetName(int32_t relation, bool withExtension) = 0;
  virtual int32_t GetRltnHdl(const std::string& fileName) = 0;
  virtual int32_t TableCreate(int32_t relation) = 0;
  virtual int32_t TableDelete(int32_t cursor) = 0;
  virtual int32_t TableGetNumFields(int32_t cursor) = 0;
  // The field's name (at most 40 bytes); empty for a bad cursor or field.
  virtual std::string TableGetFieldName(int32_t cursor, int32_t field) = 0;
  // The built-in names of a function group, 1-based (at most 39 bytes;
  // empty beyond the group), and their descriptions.
  virtual int32_t GetFunctionCount(int32_t group) = 0;
  virtual std::string GetFunctionName(int32_t group, int32_t index) = 0;
  virtual TFunctionDescription GetFunctionDescription(const std::string& name) = 0;
  // The start and the end of a run.
  virtual int32_t GetVersion() = 0;
  virtual int32_t Login(uint32_t client) = 0;
  virtual int32_t Logout(uint32_t client) = 0;
  virtual int32_t ExitCommands() = 0;
  // The engine's look for changes made by other stations.
  virtual int32_t RegisterModifications() = 0;
  // The host commands (emptied first) and the host's call-backs: exec and
  // the two information procedures first, then the five dispatch ones.
  virtual int32_t RegisterCommands(const std::vector<ZetCommandRecord>& records) = 0;
  virtual void InstallHostProcs(const THostProcs& procs) = 0;
  virtual TSolved Solve(const std::string& text) = 0;
  // The project's calls. ScrambleString cuts a text to 10 characters and
  // scrambles it (scrambling twice gives the cut text back).
  virtual std::string ScrambleString(const std::string& text) = 0;
  virtual int32_t RltnOpen(const std::string& fileName, const std::string& password, uint32_t key,
                           int32_t openMode) = 0;
  virtual int32_t RltnCloseAll() = 0;
  // A new field list for an open relation, its records kept.
  virtual int32_t RltnRestructure(int32_t relation, const std::string& password, uint32_t key, int32_t fileVersion,
                                  int32_t fieldCount, ZetFieldProc proc, uint32_t user, ZetProgressProc progress) = 0;
  // The relation program: one definition per non-empty line (CR LF or LF);
  // a line longer than 255 bytes is refused with -17, never cut.
  virtual int32_t BuildRelations(const std::string& program) = 0;
  virtual int32_t UnBuildRelations() = 0;
  virtual int32_t RltnCompileProgram(int32_t relation, const std::string& sourceFile) = 0;
  virtual int32_t LoadProgram(const std::string& fileName) = 0;
  virtual int32_t UnloadProgram() = 0;
  // The procedures of the current program, 1-based: name and parameter
  // letters, each at most 39 bytes.
  virtual int32_t GetNumProcs() = 0;
  virtual std::string GetProcInfo(int32_t number) = 0;
  virtual std::string GetProcParams(int32_t number) = 0;
  virtual int32_t SetProjectDir(const std::string& directory) = 0;
  // Runs a database job over the cursor's table: 0 or minus the job's error
  // (-37 when the job file is not found). An empty output file prints
  // through the print target; text asks for DOS text.
  virtual int32_t ExecuteJob(int32_t cursor, const std::string& jobFile, int32_t flag, const std::string& outputFile,
                             bool text) = 0;
  // The line of the job text at whose statement the last ExecuteJob
  // stopped with a run error; 0 for none.
  virtual int32_t JobErrorLine() = 0;
  // Compiles a macro text against the cursor's table and runs it: 0, the
  // compile error's position or minus the run error.
  virtual int32_t ExecMacro(int32_t cursor, const std::string& text) = 0;
};

TZetEngine& ZetEngine();
void SetZetEngine(TZetEngine* engine);

}  // namespace shell
