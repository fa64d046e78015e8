/* A small CGI program over the engine for the server test: it reads the
 * request through the engine's default hooks (the process environment and
 * standard input) and answers, for each parameter in the engine's order, its
 * name, the length of its whole value, and its value (as the macro language
 * sees it) in HTML form through the engine's own CGI output. A request the
 * engine refuses is answered with the engine's answer and last error, and
 * status 413 when it was too long (error 75), else 400.
 *
 * What holds: every line of the answer is "name (length)=html\n"; names are
 * written as they are (the test uses names without quotes or carets). A value
 * longer than the first buffer is asked for again in a buffer of the size
 * the engine answered.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zetcore.h"

static char value[70000];

int main(void) {
  char name[256];
  char text[400];
  char result[256];
  uint8_t code[1024];
  int32_t i;
  const int32_t read = ZetCgiInitParameters();
  if (read != 0) {
    ZetGetLastError(text, (int32_t)sizeof text - 1);
    fputs(read == -75 ? "Status: 413 Request Entity Too Large\r\n" : "Status: 400 Bad Request\r\n", stdout);
    fputs("Content-Type: text/plain; charset=windows-1252\r\n\r\n", stdout);
    printf("%d %s\n", (int)read, text);
    return 0;
  }
  fputs("Content-Type: text/plain; charset=windows-1252\r\n\r\n", stdout);
  for (i = 0; ZetCgiGetParamName(i, name, (int32_t)sizeof name - 1) == 1; ++i) {
    size_t length;
    int32_t needed;
    value[0] = 0;
    needed = ZetCgiFindParameter(name, value, (int32_t)sizeof value - 1);
    length = strlen(value);
    if (needed > 0) {
      char* whole = (char*)malloc((size_t)needed + 1);
      if (!whole || ZetCgiFindParameter(name, whole, needed) != 0) return 1;
      length = strlen(whole);
      free(whole);
    }
    printf("%s (%u)=", name, (unsigned)length);
    fflush(stdout);
    snprintf(text, sizeof text, "CgiWriteHtm(CgiGetParam('%s'))", name);
    if (ZetTokenize(0, code, text) != 0 || ZetSolve(0, result, code, (int32_t)sizeof result - 1, 0) != 0)
      fputs("<error>", stdout);
    fputs("\n", stdout);
  }
  fflush(stdout);
  return 0;
}
