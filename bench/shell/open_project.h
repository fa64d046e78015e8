// One opening of a project as the program makes it, for the project
// benchmarks: the project file read, every table's relation opened, the
// script classes registered and described, the project closed again. A step
// that fails ends the benchmark with its code.
#pragma once

#include <string>

#include "bench/common/bench_support.h"
#include "runtime/shell/projctl.h"

namespace bench {

// The number of script classes the project described.
inline int OpenAndCloseProject(const std::string& path) {
  shell::TZetProjectController controller;
  if (const int32_t opened = controller.OpenProject(path.c_str(), "", 0); opened != 0) Fail("OpenProject", opened);
  for (int32_t t = 0; t < controller.Project()->Count; ++t)
    if (const int32_t r = controller.Project()->FamilyAt(t)->OpenRelation(nullptr, 0); r != 0)
      Fail("OpenRelation", r);
  controller.RegisterScriptClasses();
  const int classes = int(controller.DescribeScriptClasses()->classes.size());
  controller.CloseProject();
  return classes;
}

}  // namespace bench
