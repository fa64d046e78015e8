// Programs that tests run beside themselves, for exchanges between two
// processes: the test's own side keeps working in the window system's loop
// while the other program runs.
//
// What always holds:
//   1. A child's standard output is a pipe the test reads; its standard
//      input is a pipe the test holds open until CloseInput (or the end of
//      the Child), so a child that runs until its input closes ends with the
//      test.
//   2. Pumping takes the window system's messages and waits on its wait
//      sources, so a server in the test process answers the child while the
//      test waits for it; a test never waits for a line or an end that
//      cannot come: a child that ends without giving the line ends the wait.
//   3. The destructor closes the input and waits for the child, so no child
//      outlives its test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zettest {

class Child {
 public:
  // Starts program with the arguments (argv[0] is the program itself).
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Pumps until a whole output line beginning with prefix has come; false
  // when the child's output ended first.
  bool WaitForLine(const std::string& prefix);
  // Closes the child's input, pumps until its output ends and answers its
  // exit code.
  int Finish();
  void CloseInput();
  // Everything the child wrote so far.
  const std::string& Output() const { return output_; }

 private:
  // One round of the loop: a waiting message, or one wait.
  void PumpOnce();

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int source_ = 0;
  bool ended_ = false;
  int exitCode_ = -1;
  std::string output_;
};

// Runs the program to its end while pumping; its exit code and output.
struct ChildRun {
  int exitCode;
  std::string output;
};
ChildRun RunChild(const std::vector<std::string>& argv);

}  // namespace zettest
