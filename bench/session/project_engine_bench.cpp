// Opening a project on the real engine against its budget: 50 tables (each
// its own table file of a few fields) and 200 elements (forms, reports, jobs
// and lists) are written to a work directory. The reference is the engine's
// own work: the 50 table files opened and closed again by the engine alone.
// The measured run opens the project, opens every table's relation,
// describes the script classes and closes the project. What the project
// costs beyond the reference must stay under 500 ms (half the second a user
// notices); the best of five runs of each is taken. Printed beside the
// budget.
//
//   project_engine_bench [tables [elements-per-table [directory]]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/shell/open_project.h"
#include "engine/interface/include/zetcore.h"
#include "runtime/shell/projctl.h"

namespace {

constexpr int kRuns = 5;
constexpr double kBudgetMs = 500.0;

void TableFields(int32_t field, ZetFieldDef* def, uint32_t) {
  static const struct {
    const char* name;
    uint16_t type, parameter;
  } defs[] = {{"NR", 2, 0}, {"NAME", 1, 40}, {"ORT", 1, 30}, {"BETRAG", 3, 2}, {"DATUM", 6, 0}};
  std::strcpy(def->name, defs[field - 1].name);
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
}

std::vector<std::string> WriteProject(const std::string& dir, const std::string& path, int tables, int elements) {
  shell::TZetProject project;
  project.SetName("Bench");
  std::vector<std::string> files;
  for (int t = 0; t < tables; ++t) {
    // The project names its tables relative to its own folder.
    const std::string name = "Tabelle" + std::to_string(t), relative = "T" + std::to_string(t) + ".DAT",
                      file = dir + "/" + relative;
    if (const int32_t made = ZetRltnCreate(file.c_str(), "", 0, 2, 5, TableFields, 0, 0); made != 0)
      bench::Fail("ZetRltnCreate", made);
    files.push_back(file);
    auto* family = new shell::TZetFamily(name.c_str(), relative.c_str());
    for (int e = 0; e < elements; ++e) {
      const std::string element = name + "E" + std::to_string(e), base = "T" + std::to_string(t) + "E" + std::to_string(e);
      switch (e % 4) {
        case 0: family->Insert(new shell::TFormObject(element.c_str(), (base + ".FRM").c_str())); break;
        case 1: family->Insert(new shell::TReportObject(element.c_str(), (base + ".BER").c_str())); break;
        case 2: family->Insert(new shell::TJobObject(element.c_str(), (base + ".JOB").c_str())); break;
        default: family->Insert(new shell::TListObject(element.c_str(), (base + ".LST").c_str()));
      }
    }
    project.Insert(family);
  }
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileCreate);
  project.Write(file);
  if (file.Status != 0) bench::Fail("writing the project file", file.Status);
  if (project.WriteConfig((path.substr(0, path.rfind('.')) + ".CFG").c_str()) != 0)
    bench::Fail("writing the configuration file", -1);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[tables [elements-per-table [directory]]]", {},
                              {"#tables", "#elements", "directory"});
  const int tables = int(args.Number("tables", 50));
  const int elements = int(args.Number("elements", 4));
  bench::WorkDirectory work(args.Text("directory"), "project_engine_bench");
  const std::string path = work.path() + "/BENCH.QPJ";
  const std::vector<std::string> files = WriteProject(work.path(), path, tables, elements);
  shell::SetScriptClassPublisher([](std::unique_ptr<shell::TProjectScriptClasses>) {});

  double tablesBest = 1e9, projectBest = 1e9;
  int classes = 0;
  for (int run = 0; run < kRuns; ++run) {
    bench::Clock::time_point start = bench::Clock::now();
    for (const std::string& file : files)
      if (const int32_t r = ZetRltnOpen(file.c_str(), "", 0, 15); r <= 0) bench::Fail("ZetRltnOpen", r);
    ZetRltnCloseAll();
    tablesBest = std::min(tablesBest, bench::SecondsSince(start) * 1000.0);

    start = bench::Clock::now();
    {
      const bench::OurSide ours("project open and close");
      classes = bench::OpenAndCloseProject(path);
    }
    projectBest = std::min(projectBest, bench::SecondsSince(start) * 1000.0);
  }
  const double beyond = std::max(0.0, projectBest - tablesBest);
  std::printf("table opens alone: %d tables: %.1f ms (reference)\n", tables, tablesBest);
  std::printf("project open: %d tables, %d elements, %d script classes: %.1f ms, %.1f ms beyond the table opens "
              "(budget %.0f ms) %s\n",
              tables, tables * elements, classes, projectBest, beyond, kBudgetMs,
              beyond < kBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
