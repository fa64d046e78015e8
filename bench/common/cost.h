// Our side of a phase, counted in instructions when the benchmark runs
// under callgrind (the cost check, bench/cost/cost_check.py, runs it so).
//
// What holds:
//   - an OurSide object brackets our side of one phase, never the peer's:
//     while it lives callgrind instruments the program, and when it ends
//     the instructions since it began are dumped under "phase NAME";
//   - a phase is counted once per run, the first time its name comes (a
//     benchmark that runs a side several times and keeps the best counts
//     one repetition, the same one every run); a phase whose side runs in
//     pieces between the peer's (one record each, by turns) brackets each
//     piece with `every` set for the pieces of one repetition, and the
//     cost check adds the pieces up;
//   - an OurSide of an empty phase name counts nothing;
//   - the cost check starts callgrind with instrumentation off, so nothing
//     outside a bracket is counted: not the peer, not the setup;
//   - outside valgrind (and where callgrind's header is missing) an OurSide
//     does nothing but ask whether valgrind runs: a few instructions per
//     phase, nothing per record; its name is a view, so a literal costs no
//     string made inside the time measured;
//   - our side runs in the thread that made the OurSide; a phase whose side
//     runs other threads too is not counted in their instructions' order,
//     and a phase whose count varies between runs of one binary is no
//     phase for the cost check.
#pragma once

#include <set>
#include <string>
#include <string_view>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZET_BENCH_COST 1
#else
#define ZET_BENCH_COST 0
#endif

namespace bench {

class OurSide {
 public:
  explicit OurSide(std::string_view phase, bool every = false) {
#if ZET_BENCH_COST
    if (phase.empty() || !RUNNING_ON_VALGRIND || !(every || Counted().emplace(phase).second)) return;
    dump_ = "phase ";
    dump_ += phase;
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
#else
    (void)phase;
    (void)every;
#endif
  }
  ~OurSide() {
#if ZET_BENCH_COST
    if (dump_.empty()) return;
    CALLGRIND_DUMP_STATS_AT(dump_.c_str());
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
  }
  OurSide(const OurSide&) = delete;
  OurSide& operator=(const OurSide&) = delete;

 private:
#if ZET_BENCH_COST
  static std::set<std::string>& Counted() {
    static std::set<std::string> counted;
    return counted;
  }
  std::string dump_;
#endif
};

}  // namespace bench
