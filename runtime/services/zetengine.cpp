// The real engine behind the shell's engine facade (see zetengine.h).
#include "runtime/services/zetengine.h"

#include "engine/interface/include/zetcore.h"

namespace shell {

namespace {

constexpr int kErrorTextSize = 255, kIndexNamesSize = 255, kIndexDescSize = 256, kStationTextSize = 2000;
constexpr int kSolvedSize = 256, kSolveDecimals = 2;
constexpr int kTableNameSize = 44, kFunctionNameSize = 40, kHelpTextSize = 255, kSignatureSize = 40, kCodeSize = 256;
constexpr int kScrambledSize = 10, kProcTextSize = 40;
constexpr size_t kMaxDefinitionLength = 255;
constexpr int32_t kBadRelation = -17;

// Runs an engine call that writes a text into a buffer of N bytes (capacity
// N - 1, the engine's way of counting).
template <int N, class Call>
std::string TextOf(Call call) {
  char buffer[N] = {};
  call(buffer, N - 1);
  buffer[N - 1] = 0;
  return buffer;
}

class TCoreEngine final : public TZetEngine {
 public:
  TEngineError GetLastError() override {
    TEngineError error;
    error.text = TextOf<kErrorTextSize>([&](char* b, int n) { error.code = ZetGetLastError(b, n); });
    return error;
  }
  std::string RltnGetIndexNames(int32_t relation) override {
    return TextOf<kIndexNamesSize>([&](char* b, int n) { ZetRltnGetIndexNames(relation, b, n); });
  }
  TIndexDescription RltnGetIndexDesc(int32_t relation, const std::string& indexName) override {
    TIndexDescription index;
    index.description = TextOf<kIndexDescSize>(
        [&](char* b, int n) { index.flag = ZetRltnGetIndexDesc(relation, indexName.c_str(), b, n, 0); });
    return index;
  }
  TNetMonitorInfo GetNetMonitorInfo(int32_t cursor) override {
    TNetMonitorInfo info;
    info.stations = TextOf<kStationTextSize>([&](char* b, int n) {
      info.result = ZetGetNetMonitorInfo(cursor, &info.users, &info.waitingUsers, &info.locks, b, n);
    });
    return info;
  }
  int32_t CheckExpression(int32_t cursor, const std::string& text) override {
    return ZetCheckExpression(cursor, text.c_str());
  }
  int32_t Tokenize(int32_t cursor, const std::string& text) override {
    uint8_t code[kCodeSize] = {};
    return ZetTokenize(cursor, code, text.c_str());
  }
  int32_t TokenizeSelection(int32_t cursor, const std::string& text) override {
    uint8_t code[kCodeSize] = {};
    return ZetTokenizeSelection(cursor, code, text.c_str());
  }
  TErrorPosition GetLastErrorPos() override {
    TErrorPosition error;
    error.text = TextOf<kErrorTextSize>([&](char* b, int n) { error.position = ZetGetLastErrorPos(b, n); });
    return error;
  }
  int32_t GetNumRelations() override { return ZetGetNumRelations(); }
  std::string RltnGetName(int32_t relation, bool withExtension) override {
    return TextOf<kTableNameSize>([&](char* b, int n) { ZetRltnGetName(relation, b, n, withExtension ? 1 : 0); });
  }
  int32_t GetRltnHdl(const std::string& fileName) override { return ZetGetRltnHdl(fileName.c_str()); }
  int32_t TableCreate(int32_t relation) override { return ZetTableCreate(relation); }
  int32_t TableDelete(int32_t cursor) override { return ZetTableDelete(cursor); }
  int32_t TableGetNumFields(int32_t cursor) override { return ZetTableGetNumFields(cursor); }
  std::string TableGetFieldName(int32_t cursor, int32_t field) override {
    ZetFieldSpec desc{};
    if (ZetTableGetFieldSpec(cursor, field, &desc) != 0) return {};
    desc.name[sizeof desc.name - 1] = 0;
    return desc.name;
  }
  int32_t GetFunctionCount(int32_t group) override { return ZetGetFunctionCount(group); }
  std::string GetFunctionName(int32_t group, int32_t index) override {
    uint32_t code = 0;
    return TextOf<kFunctionNameSize>([&](char* b, int n) { ZetGetFunctionName(group, index, b, n, &code); });
  }
  TFunctionDescription GetFunctionDescription(const std::string& name) override {
    TFunctionDescription d;
    char help[kHelpTextSize] = {}, signature[kSignatureSize] = {};
    d.result = ZetGetFunctionDescription(name.c_str(), &d.paramCount, help, kHelpTextSize - 1, signature,
                                         kSignatureSize - 1, &d.flag);
    help[kHelpTextSize - 1] = signature[kSignatureSize - 1] = 0;
    d.help = help;
    d.signature = signature;
    return d;
  }
  int32_t GetVersion() override { return ZetGetVersion(); }
  int32_t Login(uint32_t client) override { return ZetLogin(client); }
  int32_t Logout(uint32_t client) override { return ZetLogout(client); }
  int32_t ExitCommands() override { return ::ExitCommands(); }
  int32_t RegisterModifications() override { return ZetRegisterModifications(); }
  int32_t RegisterCommands(const std::vector<ZetCommandRecord>& records) override {
    InitCommands();
    return ZetRegisterCommands(int32_t(records.size()), records.data());
  }
  void InstallHostProcs(const THostProcs& procs) override {
    ZetSetExecProc(procs.exec);
    ZetSetInfoProcs(procs.tableOf, procs.errorText);
    ZetInstallDispatch(procs.lookup, procs.describe, procs.run3, procs.run4, procs.run5);
  }
  TSolved Solve(const std::string& text) override {
    TSolved solved;
    uint8_t code[kCodeSize] = {};
    solved.result = ZetTokenize(0, code, text.c_str());
    if (solved.result == 0)
      solved.value = TextOf<kSolvedSize>([&](char* b, int n) { solved.result = ZetSolve(0, b, code, n, kSolveDecimals); });
    return solved;
  }
  std::string ScrambleString(const std::string& text) override {
    char buffer[kScrambledSize + 1] = {};
    text.copy(buffer, kScrambledSize);
    ZetScrambleString(buffer);
    return buffer;
  }
  int32_t RltnOpen(const std::string& fileName, const std::string& password, uint32_t key,
                   int32_t openMode) override {
    return ZetRltnOpen(fileName.c_str(), password.c_str(), key, openMode);
  }
  int32_t RltnCloseAll() override { return ZetRltnCloseAll(); }
  int32_t RltnRestructure(int32_t relation, const std::string& password, uint32_t key, int32_t fileVersion,
                          int32_t fieldCount, ZetFieldProc proc, uint32_t user, ZetProgressProc progress) override {
    return ZetRltnRestructure(relation, password.c_str(), key, fileVersion, fieldCount, proc, user, progress);
  }
  int32_t BuildRelations(const std::string& program) override {
    std::string definitions;
    for (size_t start = 0; start < program.size();) {
      size_t end = program.find('\n', start);
      if (end == std::string::npos) end = program.size();
      size_t length = end - start;
      if (length > 0 && program[start + length - 1] == '\r') --length;
      if (length > kMaxDefinitionLength) return kBadRelation;
      if (length > 0) definitions += char(length) + program.substr(start, length);
      start = end + 1;
    }
    definitions += '\0';
    return ZetBuildRelations(reinterpret_cast<const uint8_t*>(definitions.data()));
  }
  int32_t UnBuildRelations() override { return ZetUnBuildRelations(); }
  int32_t RltnCompileProgram(int32_t relation, const std::string& sourceFile) override {
    return ZetRltnCompileProgram(relation, sourceFile.c_str());
  }
  int32_t LoadProgram(const std::string& fileName) override { return ZetLoadProgram(fileName.c_str()); }
  int32_t UnloadProgram() override { return ZetUnloadProgram(); }
  int32_t GetNumProcs() override { return ZetGetNumProcs(); }
  std::string GetProcInfo(int32_t number) override {
    return TextOf<kProcTextSize>([&](char* b, int n) { ZetGetProcInfo(number, b, n); });
  }
  std::string GetProcParams(int32_t number) override {
    return TextOf<kProcTextSize>([&](char* b, int n) { ZetGetProcParams(number, b, n); });
  }
  int32_t SetProjectDir(const std::string& directory) override { return ZetSetProjectDir(directory.c_str()); }
  int32_t ExecuteJob(int32_t cursor, const std::string& jobFile, int32_t flag, const std::string& outputFile,
                     bool text) override {
    return ZetExecuteJob(cursor, jobFile.c_str(), flag, outputFile.empty() ? nullptr : outputFile.c_str(), text);
  }
  int32_t JobErrorLine() override { return ZetGetJobErrorLine(); }
  int32_t ExecMacro(int32_t cursor, const std::string& text) override {
    uint8_t code[kCodeSize] = {};
    if (const int32_t compiled = ZetTokenize(cursor, code, text.c_str()); compiled != 0) return compiled;
    std::string result(kSolvedSize + 1, '\0');
    return ZetExecMacro(cursor, result.data(), code, kSolvedSize, kSolveDecimals);
  }
};

TZetEngine* installed = nullptr;

}  // namespace

TZetEngine& ZetEngine() {
  static TCoreEngine core;
  return installed ? *installed : core;
}

void SetZetEngine(TZetEngine* engine) { installed = engine; }

}  // namespace shell
