/* The engine loaded at run time by a program that names it (dlopen), as a
 * script language's foreign-function module does: the program works with it
 * and ends, with and without unloading it first. The test is the exit code:
 * 0 when the engine answered and the process ended cleanly (not by a signal
 * in the engine's stopping after the library's static objects were gone).
 *
 * Usage: zet_dlopen_test LIBRARY [unload]
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*TokenizeProc)(int32_t, uint8_t*, const char*);
typedef int32_t (*SolveProc)(int32_t, char*, const uint8_t*, int32_t, int32_t);

int main(int argc, char** argv) {
  static const char* const kExpressions[] = {"1+2", "'Stra\337e' + 'n'"};
  static const char* const kResults[] = {"3", "Stra\337en"};
  void* library;
  TokenizeProc tokenize;
  SolveProc solve;
  size_t i;
  if (argc < 2) return 2;
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  tokenize = (TokenizeProc)dlsym(library, "ZetTokenize");
  solve = (SolveProc)dlsym(library, "ZetSolve");
  if (!tokenize || !solve) return 3;
  for (i = 0; i < sizeof kExpressions / sizeof kExpressions[0]; ++i) {
    uint8_t code[1024];
    char result[256] = {0};
    if (tokenize(0, code, kExpressions[i]) != 0 || solve(0, result, code, (int32_t)sizeof result - 1, 0) != 0 ||
        strcmp(result, kResults[i]) != 0) {
      fprintf(stderr, "%s gave \"%s\"\n", kExpressions[i], result);
      return 4;
    }
  }
  if (argc > 2 && strcmp(argv[2], "unload") == 0 && dlclose(library) != 0) return 5;
  return 0;
}
