// A scripted engine for the shell's tests: answers what the test put in and
// notes the calls of a run's start and end.
//
// What always holds:
//   1. GetLastError hands the scripted error out once, then an empty one,
//      as the real engine does.
//   2. An index not scripted answers -16 and no description.
//   3. While a test's FakeEngineScope lives, the shell's ZetEngine() is the
//      fake; afterwards it is the real engine again.
//   4. Tables: relation handle h is tables[h - 1]; a cursor on it is h + 100,
//      and openCursors counts the cursors not deleted yet. GetRltnHdl finds
//      a file name without regard to case.
//   5. Functions: names per group in the given order; a name without a
//      scripted description answers -203. Every expression check is logged
//      in checks as "<call> <text>" and answers checkResult.
//   6. The calls of a run's start and end (version, login, logout, the
//      host commands and their end, the look for changes) are noted in log
//      in the order they come; the version answers 4003 unless scripted.
//   7. Solve keeps every text; an assignment "name := literal" stores the
//      literal as written, any other text answers what was stored under it.
//   8. The project's calls: scrambling cuts a text to 10 characters and
//      reverses it (so it undoes itself); relation builds, compiles and
//      project directories are noted in log; programs load by file name
//      (without directory, regardless of case), and loads nest as the
//      engine's do.
//   9. Jobs and macros are noted in log with their arguments; a job answers
//      what jobResults holds for its file, a macro macroResult; the line of
//      a job's run error is jobErrorLine.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "runtime/services/zetengine.h"

namespace shelltest {

class FakeEngine : public shell::TZetEngine {
 public:
  shell::TEngineError GetLastError() override {
    shell::TEngineError error = lastError;
    lastError = {};
    return error;
  }
  std::string RltnGetIndexNames(int32_t) override { return indexNames; }
  shell::TIndexDescription RltnGetIndexDesc(int32_t, const std::string& name) override {
    const auto found = indexes.find(name);
    return found == indexes.end() ? shell::TIndexDescription{-16, ""} : found->second;
  }
  shell::TNetMonitorInfo GetNetMonitorInfo(int32_t) override { return monitor; }
  int32_t CheckExpression(int32_t, const std::string& text) override { return Check("ZetCheckExpression", text); }
  int32_t Tokenize(int32_t, const std::string& text) override { return Check("ZetTokenize", text); }
  int32_t TokenizeSelection(int32_t, const std::string& text) override {
    return Check("ZetTokenizeSelection", text);
  }
  shell::TErrorPosition GetLastErrorPos() override { return errorPosition; }
  int32_t GetNumRelations() override { return int32_t(tables.size()); }
  std::string RltnGetName(int32_t relation, bool withExtension) override {
    if (relation < 1 || relation > GetNumRelations()) return {};
    const std::string& name = tables[size_t(relation - 1)].fileName;
    return withExtension ? name : name.substr(0, name.find('.'));
  }
  int32_t GetRltnHdl(const std::string& fileName) override {
    for (size_t i = 0; i < tables.size(); ++i)
      if (Upper(tables[i].fileName) == Upper(fileName)) return int32_t(i + 1);
    return 0;
  }
  int32_t TableCreate(int32_t relation) override {
    if (relation < 1 || relation > GetNumRelations()) return -17;
    ++openCursors;
    return relation + 100;
  }
  int32_t TableDelete(int32_t) override { return --openCursors, 0; }
  int32_t TableGetNumFields(int32_t cursor) override {
    return cursor > 100 && cursor - 100 <= GetNumRelations() ? int32_t(tables[size_t(cursor - 101)].fields.size())
                                                             : -101;
  }
  std::string TableGetFieldName(int32_t cursor, int32_t field) override {
    if (field < 1 || field > TableGetNumFields(cursor)) return {};
    return tables[size_t(cursor - 101)].fields[size_t(field - 1)];
  }
  int32_t GetFunctionCount(int32_t group) override {
    const auto found = functions.find(group);
    return found == functions.end() ? 0 : int32_t(found->second.size());
  }
  std::string GetFunctionName(int32_t group, int32_t index) override {
    return index >= 1 && index <= GetFunctionCount(group) ? functions[group][size_t(index - 1)] : std::string();
  }
  shell::TFunctionDescription GetFunctionDescription(const std::string& name) override {
    const auto found = descriptions.find(name);
    return found == descriptions.end() ? shell::TFunctionDescription{-203, 0, "", "", 0} : found->second;
  }
  int32_t GetVersion() override { return Logged("ZetGetVersion", version); }
  int32_t Login(uint32_t client) override { return Logged("ZetLogin " + std::to_string(client), loginResult); }
  int32_t Logout(uint32_t client) override { return Logged("ZetLogout " + std::to_string(client), 0); }
  int32_t ExitCommands() override { return Logged("ExitCommands", 0); }
  int32_t RegisterModifications() override { return Logged("ZetRegisterModifications", 0); }
  int32_t RegisterCommands(const std::vector<ZetCommandRecord>& records) override {
    commands = records;
    return Logged("ZetRegisterCommands " + std::to_string(records.size()), 230);
  }
  void InstallHostProcs(const shell::THostProcs& procs) override {
    hostProcs = procs;
    Logged("InstallHostProcs", 0);
  }
  // Runs an assignment to a variable ("name := value") or answers a
  // variable's value: what the engine would do with the few texts the
  // shell solves.
  shell::TSolved Solve(const std::string& text) override {
    solved.push_back(text);
    const size_t assign = text.find(" := ");
    if (assign == std::string::npos) return {0, variables[text]};
    variables[text.substr(0, assign)] = text.substr(assign + 4);
    return {0, text.substr(assign + 4)};
  }
  // The project's calls (rule 8).
  std::string ScrambleString(const std::string& text) override {
    std::string cut = text.substr(0, 10);
    return std::string(cut.rbegin(), cut.rend());
  }
  int32_t RltnOpen(const std::string& fileName, const std::string& password, uint32_t key,
                   int32_t openMode) override {
    opens.push_back(fileName + "|" + password + "|" + std::to_string(key) + "|" + std::to_string(openMode));
    const auto found = openResults.find(fileName);
    if (found != openResults.end()) return found->second;
    tables.push_back({fileName, {}});
    return GetNumRelations();
  }
  int32_t RltnCloseAll() override { return tables.clear(), Logged("ZetRltnCloseAll", 0); }
  int32_t RltnRestructure(int32_t relation, const std::string& password, uint32_t key, int32_t fileVersion,
                          int32_t fieldCount, ZetFieldProc, uint32_t, ZetProgressProc) override {
    restructures.push_back(std::to_string(relation) + "|" + password + "|" + std::to_string(key) + "|" +
                           std::to_string(fileVersion) + "|" + std::to_string(fieldCount));
    return restructureResult;
  }
  int32_t BuildRelations(const std::string& program) override {
    return Logged("ZetBuildRelations " + program, buildResult);
  }
  int32_t UnBuildRelations() override { return Logged("ZetUnBuildRelations", 0); }
  int32_t RltnCompileProgram(int32_t relation, const std::string& sourceFile) override {
    return Logged("ZetRltnCompileProgram " + std::to_string(relation) + " " + sourceFile, compileResult);
  }
  int32_t LoadProgram(const std::string& fileName) override {
    const auto found = programs.find(Upper(fileName.substr(fileName.find_last_of("/\\") + 1)));
    if (found == programs.end()) return -2;
    loaded.push_back(&found->second);
    return 0;
  }
  int32_t UnloadProgram() override {
    if (!loaded.empty()) loaded.pop_back();
    return 0;
  }
  int32_t GetNumProcs() override { return loaded.empty() ? 0 : int32_t(loaded.back()->size()); }
  std::string GetProcInfo(int32_t number) override { return Proc(number).first; }
  std::string GetProcParams(int32_t number) override { return Proc(number).second; }
  int32_t SetProjectDir(const std::string& directory) override {
    return Logged("ZetSetProjectDir " + directory, 0);
  }
  // Jobs answer what jobResults holds for their file name (0 for any other);
  // macros answer macroResult. Both are noted in log.
  int32_t ExecuteJob(int32_t cursor, const std::string& jobFile, int32_t flag, const std::string& outputFile,
                     bool text) override {
    const auto found = jobResults.find(jobFile);
    return Logged("ZetExecuteJob " + std::to_string(cursor) + " " + jobFile + " " + std::to_string(flag) + " " +
                      (outputFile.empty() ? "-" : outputFile) + " " + (text ? "1" : "0"),
                  found == jobResults.end() ? 0 : found->second);
  }
  int32_t JobErrorLine() override { return jobErrorLine; }
  int32_t ExecMacro(int32_t cursor, const std::string& text) override {
    return Logged("ZetExecMacro " + std::to_string(cursor) + " " + text, macroResult);
  }

  // Notes a call in the log (tests add their own steps to it) and answers.
  int32_t Logged(const std::string& call, int32_t answer) {
    log.push_back(call);
    return answer;
  }

  shell::TEngineError lastError;
  std::string indexNames;
  std::map<std::string, shell::TIndexDescription> indexes;
  shell::TNetMonitorInfo monitor;
  int32_t version = 4003;
  int32_t loginResult = 0;
  std::vector<std::string> log;  // the calls of the start and the end of a run, in order
  struct Table {
    std::string fileName;
    std::vector<std::string> fields;
  };
  std::vector<Table> tables;
  int32_t openCursors = 0;
  std::map<int32_t, std::vector<std::string>> functions;
  std::map<std::string, shell::TFunctionDescription> descriptions;
  int32_t checkResult = 0;
  std::vector<std::string> checks;
  shell::TErrorPosition errorPosition;
  std::vector<ZetCommandRecord> commands;  // the host commands registered
  shell::THostProcs hostProcs;
  std::vector<std::string> solved;                // the texts solved, in order
  std::map<std::string, std::string> variables;  // name → value as assigned (the literal's text)
  // Relations: every open is noted as "path|password|key|mode"; a path of
  // openResults answers its code, any other opens a new table.
  std::vector<std::string> opens;
  std::map<std::string, int32_t> openResults;
  // Restructures as "relation|password|key|version|fields", all answering
  // restructureResult.
  std::vector<std::string> restructures;
  int32_t restructureResult = 0;
  int32_t buildResult = 0, compileResult = 0, macroResult = 0, jobErrorLine = 0;
  std::map<std::string, int32_t> jobResults;
  // Compiled programs by upper-cased file name without directory: (name,
  // parameter letters) per procedure.
  using Program = std::vector<std::pair<std::string, std::string>>;
  std::map<std::string, Program> programs;
  std::vector<Program*> loaded;

 private:
  int32_t Check(const char* call, const std::string& text) {
    checks.push_back(std::string(call) + " " + text);
    return checkResult;
  }
  std::pair<std::string, std::string> Proc(int32_t number) const {
    if (loaded.empty() || number < 1 || number > int32_t(loaded.back()->size())) return {};
    return (*loaded.back())[size_t(number - 1)];
  }
  static std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
  }
};

struct FakeEngineScope {
  explicit FakeEngineScope(FakeEngine& engine) { shell::SetZetEngine(&engine); }
  ~FakeEngineScope() { shell::SetZetEngine(nullptr); }
};

}  // namespace shelltest
