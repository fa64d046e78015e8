// Facts about the running program.
#pragma once

#include <string>

namespace platform {

// Full path of the running program (Windows-1252, "/" separators).
std::string ProgramPath();
// Argument n of the program's command line (Windows-1252): 0 is the
// program's path, 1 the first argument; empty past the last one.
std::string ProgramArgument(int n);
// Current working directory, ending with "/".
std::string CurrentDirectory();

}  // namespace platform
