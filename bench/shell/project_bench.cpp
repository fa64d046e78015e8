// Opening a project against its budget: a project of 50 tables and 200
// elements (forms, reports, jobs, modules with compiled programs) is written
// to a work directory, then opened, its tables' relations opened, its script
// classes described, and closed again. The engine is a scripted one whose
// calls cost nothing, so the time is what the project itself costs beyond
// the engine's own table opens; the best of five runs must stay under
// 500 ms (half the second a user notices). Printed beside the budget.
//
//   project_bench [tables [elements-per-table [directory]]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/bench_support.h"
#include "bench/shell/open_project.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/tests/fake_engine.h"

namespace {

constexpr int kRuns = 5;
constexpr double kBudgetMs = 500.0;

void WriteProject(const std::string& path, int tables, int elements, shelltest::FakeEngine& engine) {
  shell::TZetProject project;
  project.SetName("Bench");
  std::string relations;
  for (int t = 0; t < tables; ++t) {
    const std::string name = "Tabelle" + std::to_string(t);
    auto* family = new shell::TZetFamily(name.c_str(), (name + ".DAT").c_str());
    for (int e = 0; e < elements; ++e) {
      const std::string element = name + "E" + std::to_string(e), file = "T" + std::to_string(t) + "E" + std::to_string(e);
      switch (e % 4) {
        case 0: family->Insert(new shell::TFormObject(element.c_str(), (file + ".FRM").c_str())); break;
        case 1: family->Insert(new shell::TReportObject(element.c_str(), (file + ".BER").c_str())); break;
        case 2: family->Insert(new shell::TJobObject(element.c_str(), (file + ".JOB").c_str())); break;
        default:
          family->Insert(new shell::TModuleObject(element.c_str(), (file + ".MOD").c_str()));
          engine.programs[file + ".PRG"] = {{"OnOpenProject", ""}, {"Rechnen", "R"}, {"Zeigen", ""}};
      }
    }
    project.Insert(family);
    if (t > 0) relations += "Tabelle0.Nr -> " + name + ".Nr\r\n";
  }
  project.SetRelationText(relations.c_str());
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileCreate);
  project.Write(file);
  if (file.Status != 0) bench::Fail("writing the project file", file.Status);
  std::string config = path.substr(0, path.rfind('.')) + ".CFG";
  if (project.WriteConfig(config.c_str()) != 0) bench::Fail("writing the configuration file", -1);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[tables [elements-per-table [directory]]]", {},
                              {"#tables", "#elements", "directory"});
  const int tables = int(args.Number("tables", 50));
  const int elements = int(args.Number("elements", 4));
  bench::WorkDirectory work(args.Text("directory"), "project_bench");
  shelltest::FakeEngine engine;
  shell::SetZetEngine(&engine);
  const std::string path = work.path() + "/BENCH.QPJ";
  WriteProject(path, tables, elements, engine);
  int classes = 0;
  shell::SetScriptClassPublisher([](std::unique_ptr<shell::TProjectScriptClasses>) {});
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const bench::Clock::time_point start = bench::Clock::now();
    const bench::OurSide ours("project open and close");
    classes = bench::OpenAndCloseProject(path);
    best = std::min(best, bench::SecondsSince(start) * 1000.0);
  }
  shell::SetZetEngine(nullptr);
  std::printf("project open: %d tables, %d elements, %d script classes: %.1f ms (budget %.0f ms) %s\n", tables,
              tables * elements, classes, best, kBudgetMs, best < kBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
