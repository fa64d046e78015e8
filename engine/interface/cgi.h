// The engine as a CGI program: the request's parameters, read from the
// environment and the request body and decoded into a tree that programs and
// the ZetCgi... exports query by name or by index, and the program's output,
// optionally in HTML form. All input and output goes through three hooks
// (environment, output, input) with defaults for a console process; a host
// replaces them to route the request through its own I/O.
//
// What always holds:
//   1. The tree holds each parameter name once, the first occurrence of the
//      request: a later pair with the same name (by the case-insensitive
//      collating comparison) changes neither the tree nor the named text
//      buffers. A pair without a name is dropped.
//   2. The tree's shape is that of a plain binary search tree built by
//      inserting the names in request order; GetParamName enumerates it in
//      pre-order. Insertion and lookup do not walk the tree (an ordered index
//      finds a new node's parent), so a request with many sorted names costs
//      n log n, never n squared, and nothing recurses over its depth.
//   3. A value in the tree has at most 255 characters; a value of 256 or more
//      characters, and every value of a "TEXT*" parameter, is also kept whole
//      beside it (WholeValue, any length the request allows) and in the named
//      text buffer of the parameter's name (up to the text buffer's 65,534
//      characters: a program reads a longer value cut there, the exports
//      give it whole).
//   4. Untrusted lengths are bounded: a request whose body (CONTENT_LENGTH)
//      or query string is longer than kMaxBody is refused whole: no
//      parameter, and ReadRequest answers error 75 (recorded as the last
//      error with the length and the limit). A body is read until its length
//      or the end of input, and only the bytes actually delivered are
//      decoded. A CONTENT_LENGTH that is given but is not digits alone ("7 ",
//      "+7", "-5") is refused the same way with error 46 naming it: such a
//      request is never read as one without a body. The query string is read
//      in full (the environment hook is asked again with a buffer of the
//      length it answered).
//   5. A "%" not followed by two hexadecimal digits stands for itself.
//   6. Only form data are decoded: a body whose CONTENT_TYPE is given and is
//      not "application/x-www-form-urlencoded" (a file upload's
//      "multipart/form-data", "text/plain") is refused whole, unread (error
//      34, with the type). A request whose decoded names or values hold a
//      byte Windows-1252 leaves undefined (most often a form sent in UTF-8)
//      is refused whole as well (error 45, naming the parameter, the
//      character's place counted from 1 and its code): the tables cannot
//      hold it. So is a request that says it was sent in UTF-8, by the
//      charset of a body's CONTENT_TYPE or by a field "_charset_" (error 45
//      naming which): its text would read as other characters without a
//      word (a "u" with umlaut as two letters). Forms come in the encoding of the page that holds
//      them, so pages are served as windows-1252. Every refusal is recorded
//      as the last error and leaves no parameter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/shortstr.h"

namespace CGI {

// The largest body that is read, and the longest query string.
inline constexpr int64_t kMaxBody = 8 * 1024 * 1024;

// The hooks. Environment: (name, buffer, capacity) writes at most capacity
// characters and a zero into buffer and answers the full length of the value
// (above capacity when it was cut), 0 or less when the variable is unset.
// Output: writes the zero-terminated text; the answer is not used. Input:
// fills buffer with at most count bytes and answers how many it delivered,
// 0 or less at the end of input.
using EnvProc = int32_t (*)(const char* name, char* buffer, int32_t capacity);
using OutputProc = int32_t (*)(const char* text);
using InputProc = int32_t (*)(char* buffer, int32_t count);
// A null hook restores that hook's default.
void SetProcs(EnvProc env, OutputProc output, InputProc input);

// The value of an environment variable through the hook; false when unset.
bool GetEnv(std::string_view name, std::string& value);
// The same, answering the value's full length (0 when unset): above
// kMaxBody the value is not read whole.
int64_t GetEnvLength(std::string_view name, std::string& value);

// Clears the tree and the named text buffers and reads the request: 0, or
// the error of its refusal (rules 4 and 6, recorded); the tree then stays
// empty.
int ReadRequest();
// Decodes form data (up to a zero byte) into the tree, as ReadRequest does
// with the query string and the body.
void Decode(std::string_view data);
// Empties the tree and frees the named text buffers.
void Clear();

// The value of the named parameter (empty when there is none); a name that
// matches "TEXT*" also makes that named text buffer current.
ShortStr FindParamValue(std::string_view name);
// Makes the named text buffer that keeps the parameter's whole value
// current; false when the value has none.
bool LoadWholeValue(std::string_view name);
// The whole value of a long or "TEXT*" parameter; null for any other (its
// value in the tree is whole) and for a name the request lacks.
const std::string* WholeValue(std::string_view name);
// The name of the parameter at a 0-based pre-order index; empty past the end.
ShortStr GetParamName(int64_t index);
// How many parameters the tree holds.
size_t ParamCount();

// Output through the hook. Each answers the I/O result of the default output
// (0 or a DOS error code); through a host's hook always 0.
int Write(std::string_view text);
int WriteLn(std::string_view text);
// The text with each character in its HTML form (quotes of both kinds
// included, so the text may stand in an attribute), written in one call.
int WriteHtml(std::string_view text);

void UnitInit();
void UnitDone();

}  // namespace CGI
