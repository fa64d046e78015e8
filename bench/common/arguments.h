// A benchmark's command line, read the same way in every benchmark.
//
// What holds:
//   - a benchmark names what it takes: options (`--name=` takes a value,
//     `--name` is a switch) and positional words in their order (a word
//     named with a leading '#' is a number: digits only);
//   - any other argument -- an option it does not know (`--help` too), a
//     word too many, a number that is none, a switch given a value -- ends
//     the benchmark before it creates anything: its usage goes to stderr
//     and the exit code is 2. So no argument is ever taken for a size or a
//     work folder it was not meant as;
//   - an option's value that must be a number and is none ends it the same
//     way, when the benchmark asks for it (Number);
//   - an empty positional word is the same as one not given (a work folder
//     of the benchmark's own choice, a size's default), except that a
//     number given empty is refused.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench {

class Arguments {
 public:
  // usage: what follows the program's name on the usage line, e.g.
  // "[directory [records]]"; options and positionals as said above.
  Arguments(int argc, char** argv, std::string usage, std::initializer_list<const char*> options,
            std::initializer_list<const char*> positionals)
      : usage_(std::move(usage)) {
    for (const char* option : options) options_.emplace_back(option);
    for (const char* word : positionals) positionals_.emplace_back(word);
    size_t next = 0;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg.rfind("-", 0) == 0) {
        Option(arg);
        continue;
      }
      if (next == positionals_.size()) Refuse("one word too many: '" + arg + "'");
      const std::string& name = positionals_[next++];
      if (name[0] == '#' && !IsNumber(arg)) Refuse(name.substr(1) + " is no number: '" + arg + "'");
      if (!arg.empty()) given_[name[0] == '#' ? name.substr(1) : name] = arg;
    }
  }

  // Whether the switch or option (as named to the constructor) was given.
  bool Has(const std::string& name) const { return given_.count(Key(name)) != 0; }

  // The value of an option or positional word (named without '#'), or
  // fallback when it was not given.
  std::string Text(const std::string& name, const std::string& fallback = "") const {
    const auto it = given_.find(Key(name));
    return it == given_.end() ? fallback : it->second;
  }

  // The same as a number; a value that is none ends the benchmark.
  long Number(const std::string& name, long fallback) const {
    const auto it = given_.find(Key(name));
    if (it == given_.end()) return fallback;
    if (!IsNumber(it->second)) Refuse(name + " is no number: '" + it->second + "'");
    return std::strtol(it->second.c_str(), nullptr, 10);
  }

  // Prints the usage with why to stderr and ends the benchmark with exit
  // code 2 (for a value the benchmark itself finds out of its range).
  [[noreturn]] void Refuse(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\nusage: %s", program_invocation_short_name, why.c_str(),
                 program_invocation_short_name);
    for (const std::string& option : options_)
      std::fprintf(stderr, " [%s%s]", option.c_str(), option.back() == '=' ? "VALUE" : "");
    if (!usage_.empty()) std::fprintf(stderr, " %s", usage_.c_str());
    std::fprintf(stderr, "\n");
    std::exit(2);
  }

 private:
  // "--records=" and "--records" are both the option's key "--records=".
  std::string Key(const std::string& name) const {
    if (name.rfind("--", 0) != 0) return name;
    for (const std::string& option : options_)
      if (option == name || option == name + "=") return option;
    return name;
  }

  static bool IsNumber(const std::string& text) {
    if (text.empty() || text.size() > 18) return false;
    for (const char c : text)
      if (c < '0' || c > '9') return false;
    return true;
  }

  void Option(const std::string& arg) {
    const size_t equals = arg.find('=');
    const std::string name = equals == std::string::npos ? arg : arg.substr(0, equals + 1);
    for (const std::string& option : options_) {
      if (option != name) continue;
      given_[option] = equals == std::string::npos ? "" : arg.substr(equals + 1);
      return;
    }
    Refuse("unknown argument '" + arg + "'");
  }

  std::string usage_;
  std::vector<std::string> options_, positionals_;
  std::map<std::string, std::string> given_;
};

}  // namespace bench
