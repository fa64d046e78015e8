// The Lumo interpreter against Lua 5.4 and against LuaJIT 2.1's interpreter
// (its compiler off, as `luajit -joff` runs; the library loaded into this
// process) on the same small programs, in one run: a counting loop of 10^7 passes, recursive fib(27), building a text of
// 10^5 pieces, filling and summing 10^6 array elements. Lumo texts stop at
// 255 characters and its arrays at 64 KiB of data, so the text program keeps
// the first 255 characters on both sides (and both texts are compared, each
// built from an empty one in every run) and the array program fills an array
// of 8000 elements 125 times on both sides. Procedure bodies run through the
// interpreter's procedure hook as the job runner will run them. The program
// prints each time (the best of nine runs per side), the ratios Lumo / Lua
// and Lumo / LuaJIT, and the results (all three compared); the text program
// has the budget 1.0 against LuaJIT.
//
// Texts: each pass of `s := s + 'ab'` ran the long way (the descent over
// the assignment, the variable read into a run value, the sum's text, its
// copy into the result and the store through SetVariable), 130 ns a pass,
// 1.65-2.8 times LuaJIT -joff. Now a loop item that assigns a text variable
// texts joined with '+' (text variables and constants) runs compiled with
// the loop's numbers: the variables' texts found once, the parts appended in
// place when the target comes first; about 5 ns a pass (0.1 times LuaJIT
// -joff, 0.04 times Lua 5.4).
//
//   lumo_bench [scale [marks]]   (the loop counts divided by scale, default 1;
//                                  marks n, default and at most 100000)
//
// Both sides must give the same result for each program; the benchmark says
// so, or stops. Lua runs with the collector as the standalone lua5.4 sets it
// (generational).
//
// Where the time goes (perf, Release). A line that runs again, or holds an
// NLoop, runs from its translation (engine/language/translate.h): operands
// and operators found once, number chains worked out without the levels, and
// an NLoop whose items assign plain numbers runs compiled: each item a tree
// of small expression functions that hand their values back in registers,
// with operands that are a variable or a constant read by the operator
// itself and the variables' and arrays' places resolved once for the loop.
// A counting pass was then the load, add and store of its variable, as in
// Lua's own loop (0.86-1.23 times Lua); now a loop whose items only add a
// constant or the counter to variables of their own keeps those variables in
// registers between two looks for the user's break, so a pass is one
// addition (counting 0.12-0.29 times Lua); whole-number subscripts skip the rounding call, and an
// item that assigns an element whose one subscript is the loop's counter
// (arr[i] := ...) runs through a runner of its own that takes the pass's
// number as the element's place, one call per item (before it, the place
// and the value were two calls more per pass, and arrays ran at 1.2-2.0
// times Lua). Before the compiled items, the passes pushed every value
// through a stack in memory, and half of a pass was store-to-load waits
// on it. Recursive calls ran at 7-10
// times Lua while each call made its parameters entries of the one variable
// table and ran its body as a nested run through the procedure hook. Now
// the hook names each body's line (procedureLine), and a body of numbers
// only runs compiled like the loops, with every procedure it calls: the
// arguments go into a frame of numbers on the machine stack, a call is an
// indirect call of the callee's expression tree. Ratios Lumo / Lua
// measured (Release, a shared machine of 8 cores under a load of 10 to 36,
// best of three per side): counting 0.9-1.1, fib 0.43-0.53, texts
// 0.7-1.0, arrays 0.45-0.8 (1.2-2.0 before the element runners; before the
// compiled calls, in the quietest runs:
// counting 1.04-1.08, fib 7.3, texts 0.64, arrays 1.0-1.2; before the
// compiled items: 1.9-2.7, 7.7-10, 0.6, 1.5-2.0; before the translation:
// 11.6, 10.1, 0.49, 12.1).
// Arrays again (callgrind, scale 5, one run of the array program): the
// element checks cost nothing here, as the compiled items address elements
// by their linear place alone; the loop's own steps between two passes did
// (about 50 instructions a pass: the look for a break, the test for
// accumulations, the run's error, values spilled in the large operand
// function). The passes between two looks for a break now run in a small
// function of their own: 13.5 million instructions before, 10.6 after,
// LuaJIT -joff 11.4 (its wall-clock ratio on a loaded machine 0.2-1.1
// before and after alike; the best runs 0.69 before, 0.53 after).
// selection_bench in this folder compares selections with SQLite.
//
// Marks: a table of n / 4, n / 2 and n records (in memory, no file; n from
// the command line, 100,000 when not given) has every record marked one at
// a time from Lumo (NLoop over SetMark), then its marks read into a bit
// array (GetMarks) and set again from it (PutMarks); Lua does the same with
// a table as the set and an array as the order. Marking one by one is a loop
// of calls on both sides and prints the ratio Lumo / Lua; GetMarks and
// PutMarks are one built-in call each against a loop of interpreted Lua, so
// their times are printed apart, without a ratio (the best of nine rounds,
// each from a table without marks).
//
// Where SetMark's time went (perf, Release, 100,000 marks, 50-70 ns a mark,
// 1.4-2.4 times Lua): a third in page faults, as the list's order grew
// through fresh pages every round (a plain vector, whose memory went back
// to the system with the heap's top); a tenth in the random probes of the
// count table; the rest on the call's way through the interpreter: the
// loop's long way, the descent over each argument, the handler's table
// checks, and a second lookup for the add after the "is it marked" test.
// Now the order and the counts stand on kept buffers, record numbers from 1
// are counted in an array in their order, SetMark adds with one lookup, and
// a loop whose items call a mark function runs compiled: the arguments
// worked out as numbers, the function through its direct form (interp.h).
// Measured (Release, 100,000 marks, a shared machine of 8 cores under a
// load of 20 to 33): about 0.022 us per mark for the three phases; SetMark
// 0.15-0.65 times Lua (closest at n / 4, where Lua's tables stay in the
// cache), GetMarks and PutMarks far below Lua (0.03-0.05 and 0.01-0.1).
#include <dlfcn.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/common/bench_support.h"
#include "engine/base/shortstr.h"
#include "engine/language/compiler.h"
#include "engine/language/interp.h"
#include "engine/language/variables.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zettable.h"
#include "engine/units.h"

namespace {

constexpr int kRounds = 9;

using Clock = std::chrono::steady_clock;

std::map<uint16_t, std::string> g_bodies;

int RunBody(uint16_t proc, Zet02::TRunValue& value) {
  auto it = g_bodies.find(proc);
  if (it == g_bodies.end()) return 0;
  size_t pos = 0;
  int dependency = 0;
  return Zet02::ExecuteCode(it->second, pos, 3, value, dependency);
}

std::string Compile(const std::string& text) {
  ShortStr code(text);
  uint64_t set = 0;
  if (Zet02::CompileExpression(code, set) != 0) {
    std::fprintf(stderr, "lumo_bench: does not compile: %s\n", text.c_str());
    std::exit(1);
  }
  return code.str();
}

void Declare(const char* text) {
  size_t pos = 1;
  uint16_t err = 0;
  ZetVars::ParseVarDeclaration(0, text, pos, err, false);
  if (err != 0) std::exit(1);
}

// The body line of a procedure: RunBody runs nothing else.
std::string_view BodyLine(uint16_t proc) {
  const auto it = g_bodies.find(proc);
  return it == g_bodies.end() ? std::string_view() : std::string_view(it->second);
}

// Runs the text untimed (a program's set-up).
void RunLumo(const std::string& text) {
  const std::string code = Compile(text);
  Zet02::TRunValue value;
  size_t pos = 0;
  int dependency = 0;
  if (const int e = Zet02::ExecuteCode(code, pos, 3, value, dependency)) {
    std::fprintf(stderr, "lumo_bench: run error %d in %s\n", e, text.c_str());
    std::exit(1);
  }
}

// The seconds of one run of the text; its value in result, a text's in
// text (and its length in result). The run is our side of the phase named
// (none where the name is empty).
double TimeLumo(const std::string& phase, const std::string& text, double& result,
                std::string* textResult = nullptr) {
  const std::string code = Compile(text);
  const auto start = Clock::now();
  Zet02::TRunValue value;
  size_t pos = 0;
  int dependency = 0;
  int e = 0;
  {
    const bench::OurSide ours(phase);
    e = Zet02::ExecuteCode(code, pos, 3, value, dependency);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (e != 0) {
    std::fprintf(stderr, "lumo_bench: run error %d in %s\n", e, text.c_str());
    std::exit(1);
  }
  result = value.type == Zet02::kValString ? double(value.text.size()) : value.number;
  if (textResult) textResult->assign(value.type == Zet02::kValString ? std::string(value.text) : std::string());
  return seconds;
}

double TimeLua(lua_State* L, const std::string& chunk, double& result, std::string* textResult = nullptr) {
  const auto start = Clock::now();
  if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
    std::fprintf(stderr, "lumo_bench: lua: %s\n", lua_tostring(L, -1));
    std::exit(1);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (textResult) textResult->assign(text, length);
    result = double(length);
  } else {
    result = lua_tonumber(L, -1);
  }
  lua_pop(L, 1);
  return seconds;
}

// LuaJIT 2.1 with its compiler off (as `luajit -joff` runs), loaded into
// this process beside Lua 5.4: its library opened with its own symbols
// (RTLD_DEEPBIND), so that its lua_* functions and Lua 5.4's never mix.
class TLuaJit {
 public:
  TLuaJit() {
    lib_ = dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!lib_) {
      std::fprintf(stderr, "lumo_bench: LuaJIT (Debian package luajit) is missing: %s\n", dlerror());
      std::exit(1);
    }
    Bind(newState_, "luaL_newstate");
    Bind(openLibs_, "luaL_openlibs");
    Bind(loadString_, "luaL_loadstring");
    Bind(pcall_, "lua_pcall");
    Bind(type_, "lua_type");
    Bind(toLString_, "lua_tolstring");
    Bind(toNumber_, "lua_tonumber");
    Bind(setTop_, "lua_settop");
    Bind(setMode_, "luaJIT_setmode");
    Bind(close_, "lua_close");
    L_ = newState_();
    openLibs_(L_);
    // LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF: the interpreter only.
    if (!setMode_(L_, 0, 0x0000)) {
      std::fprintf(stderr, "lumo_bench: LuaJIT's compiler does not switch off\n");
      std::exit(1);
    }
  }
  ~TLuaJit() {
    close_(L_);
    dlclose(lib_);
  }
  TLuaJit(const TLuaJit&) = delete;
  TLuaJit& operator=(const TLuaJit&) = delete;

  // The seconds of one run of the chunk; its value as TimeLua gives it.
  double Time(const std::string& chunk, double& result, std::string& textResult) {
    const auto start = Clock::now();
    if (loadString_(L_, chunk.c_str()) != 0 || pcall_(L_, 0, 1, 0) != 0) {
      std::fprintf(stderr, "lumo_bench: luajit: %s\n", toLString_(L_, -1, nullptr));
      std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (type_(L_, -1) == LUA_TSTRING) {
      size_t length = 0;
      const char* text = toLString_(L_, -1, &length);
      textResult.assign(text, length);
      result = double(length);
    } else {
      textResult.clear();
      result = toNumber_(L_, -1);
    }
    setTop_(L_, -2);
    return seconds;
  }

 private:
  template <class F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    if (!f) {
      std::fprintf(stderr, "lumo_bench: LuaJIT has no %s\n", name);
      std::exit(1);
    }
  }

  void* lib_ = nullptr;
  lua_State* L_ = nullptr;
  lua_State* (*newState_)() = nullptr;
  void (*openLibs_)(lua_State*) = nullptr;
  int (*loadString_)(lua_State*, const char*) = nullptr;
  int (*pcall_)(lua_State*, int, int, int) = nullptr;
  int (*type_)(lua_State*, int) = nullptr;
  const char* (*toLString_)(lua_State*, int, size_t*) = nullptr;
  double (*toNumber_)(lua_State*, int) = nullptr;
  void (*setTop_)(lua_State*, int) = nullptr;
  int (*setMode_)(lua_State*, int, int) = nullptr;
  void (*close_)(lua_State*) = nullptr;
};

// Marking n records one by one, then through a bit array, for n / 4, n / 2
// and n; each phase against Lua doing the same with a table as the set and
// an array as the order of the marks.
void BenchMarks(lua_State* L, int largest) {
  const int sizes[] = {largest / 4, largest / 2, largest};
  // A bound stops at five digits below 65000: two dimensions give the bits.
  Declare("bits: TBITS[10, 9999]");
  Declare("r: REAL");
  std::printf("\nmarks: Lumo (mark list, bit array of 100,000 records), Lua (set table and order array); best of "
              "%d rounds each\n",
              kRounds);
  for (int n : sizes) {
    if (n <= 0 || n > 100000) continue;
    // The best of kRounds rounds per phase and side; each round starts
    // from a table without marks.
    double one = 1e9, get = 1e9, put = 1e9, luaOne = 1e9, luaGet = 1e9, luaPut = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      auto t = zettable_test::MakeTable(2, {{"NR", Common::kTypeInteger, 1, 5}});
      t->fileName = "MARKEN.DAT";
      t->recordCount = n;
      zettable_test::Install(std::move(t));
      double value = 0;
      one = std::min(one, TimeLumo("SetMark one by one, " + std::to_string(n), "NLoop(r, " + std::to_string(n - 1) + ", SetMark(1, r + 1))", value));
      get = std::min(get, TimeLumo("GetMarks " + std::to_string(n), "GetMarks(1, bits)", value));
      put = std::min(put, TimeLumo("PutMarks " + std::to_string(n), "PutMarks(1, bits)", value));
      if (ZetTable::MarkList(*ZetTable::Table(1)).Count() != uint32_t(n)) {
        std::fprintf(stderr, "lumo_bench: %d marks expected, %u made\n", n, ZetTable::MarkList(*ZetTable::Table(1)).Count());
        std::exit(1);
      }
      ZetTable::RemoveTable(1);
      ZetTable::SetOpenCount(0);
      const std::string count = std::to_string(n);
      double luaValue = 0;
      luaOne = std::min(luaOne, TimeLua(L,
          "local m, o = {}, {} for r = 1, " + count + " do if not m[r] then m[r] = true o[#o + 1] = r end end "
          "M, O = m, o return #o", luaValue));
      luaGet = std::min(luaGet, TimeLua(L,
          "local b = {} for _, r in ipairs(O) do local k = r >> 3 b[k] = (b[k] or 0) | (1 << (r & 7)) end "
          "B = b return #O", luaValue));
      luaPut = std::min(luaPut, TimeLua(L,
          "local m, o = {}, {} for k, v in pairs(B) do for i = 0, 7 do if v & (1 << i) ~= 0 then "
          "local r = k * 8 + i if not m[r] then m[r] = true o[#o + 1] = r end end end end return #o", luaValue));
      if (luaValue != n) {
        std::fprintf(stderr, "lumo_bench: Lua made %.0f marks of %d\n", luaValue, n);
        std::exit(1);
      }
    }
    // Marking one by one is a loop of calls on both sides; GetMarks and
    // PutMarks are one built-in call each against a loop of interpreted Lua,
    // no comparison of the same work: their times stand apart, without a
    // ratio.
    const std::string size = std::to_string(n) + " marks";
    bench::PrintRatio("SetMark one by one, " + size, one, "lua", luaOne);
    std::printf("%-40s GetMarks built-in %.6f s, PutMarks built-in %.6f s; Lua loops %.6f s and %.6f s\n",
                ("bit array, " + size).c_str(), get, put, luaGet, luaPut);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[scale [marks]]", {}, {"#scale", "#marks"});
  const int scale = int(std::max(1L, args.Number("scale", 1)));
  // The largest number of marks (at most 100,000, the bit array's records).
  const int marks = int(args.Number("marks", 100000));
  Units::StartEngine();
  Declare("i, n, acc: REAL");
  Declare("s: STRING");
  Declare("arr: REAL[7999]");
  Zet02::TRunHooks hooks{};
  hooks.runProcedure = RunBody;
  hooks.procedureLine = BodyLine;
  Zet02::SetRunHooks(hooks);
  size_t pos = 1;
  uint16_t err = 0;
  const uint16_t fib = ZetVars::DefineProcedure("Fib(k: REAL): REAL", 0, pos, err);
  ZetVars::SetLocalBase(ZetVars::VariableCount());
  ZetVars::InstantiateParameters(fib, false);
  g_bodies[fib] = Compile("Choice(k, 1, 1, Fib(k - 1) + Fib(k - 2))");
  ZetVars::DropLocalVariables();
  ZetVars::SetLocalBase(0);
  Zet02::SetWriteEnable(true);

  lua_State* L = luaL_newstate();
  // The collector as the standalone lua5.4 runs it: stopped while the
  // libraries open, then restarted in generational mode.
  lua_gc(L, LUA_GCSTOP);
  luaL_openlibs(L);
  lua_gc(L, LUA_GCRESTART);
  lua_gc(L, LUA_GCGEN, 0, 0);
  struct Program {
    const char* name;
    std::string lumo;
    std::string lua;
    std::string lumoSetUp = {};  // run untimed before each timed run
    std::string lumoResult = {};  // worked out untimed after it: the result (else the run's value)
  };
  // The workload divided by scale (for profiling runs); fib keeps its depth.
  const std::string count = std::to_string(10000000 / scale - 1);
  const std::string pieces = std::to_string(100000 / scale - 1);
  const std::string rounds = std::to_string(std::max(1, 125 / scale) - 1);
  const Program programs[] = {
      {"count 10^7", "(acc := 0) + NLoop(i, " + count + ", acc := acc + 1) * 0 + acc",
       "local acc = 0 for i = 0, " + count + " do acc = acc + 1 end return acc"},
      {"fib(27)", "Fib(27)",
       "local function fib(k) if k < 3 then return 1 end return fib(k - 1) + fib(k - 2) end return fib(27)"},
      {"text 10^5", "NLoop(i, " + pieces + ", s := s + 'ab')",
       "local s = '' for i = 0, " + pieces + " do s = string.sub(s .. 'ab', 1, 255) end return s", "s := ''", "s"},
      {"array 10^6",
       "(acc := 0) + NLoop(n, " + rounds + ", NLoop(i, 7999, arr[i] := i)) * 0 + NLoop(i, 7999, acc := acc + arr[i]) * 0 + acc",
       "local arr = {} for n = 0, " + rounds + " do for i = 0, 7999 do arr[i] = i end end "
       "local acc = 0 for i = 0, 7999 do acc = acc + arr[i] end return acc"},
  };
  TLuaJit luajit;
  std::printf("Lumo against Lua %s and LuaJIT 2.1's interpreter (luajit -joff) in this process, best of %d runs "
              "each; the results of all three compared\n",
              LUA_RELEASE + 4, kRounds);
  for (const Program& p : programs) {
    double a = 0, b = 0, c = 0;
    std::string lumoText, luaText, jitText;
    // The best of kRounds runs on each side, so that a busy machine shows
    // less.
    double lumo = 1e300, lua = 1e300, jit = 1e300;
    for (int round = 0; round < kRounds; ++round) {
      if (!p.lumoSetUp.empty()) RunLumo(p.lumoSetUp);
      lumo = std::min(lumo, TimeLumo(p.name, p.lumo, a, &lumoText));
      if (!p.lumoResult.empty()) TimeLumo("", p.lumoResult, a, &lumoText);
      lua = std::min(lua, TimeLua(L, p.lua, b, &luaText));
      jit = std::min(jit, luajit.Time(p.lua, c, jitText));
      if (a != b || lumoText != luaText || c != b || jitText != luaText) {
        std::fprintf(stderr, "lumo_bench: %s: Lumo gives %.17g \"%s\", Lua %.17g \"%s\", LuaJIT %.17g \"%s\"\n",
                     p.name, a, lumoText.c_str(), b, luaText.c_str(), c, jitText.c_str());
        std::exit(1);
      }
    }
    if (luaText.empty())
      std::printf("%s: all give %.17g\n", p.name, a);
    else
      std::printf("%s: all give the same text of %zu characters\n", p.name, luaText.size());
    bench::PrintRatio(p.name, lumo, "lua", lua);
    bench::PrintRatio(std::string(p.name) + " against luajit -joff", lumo, "luajit", jit);
    if (std::string_view(p.name).substr(0, 4) == "text")
      bench::PrintBudget(std::string(p.name) + " against luajit -joff", "1.0", lumo <= jit);
  }
  if (scale == 1) BenchMarks(L, marks);  // profiling runs leave the marks out
  lua_close(L);
  Units::StopEngine();
  return 0;
}
