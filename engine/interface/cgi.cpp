// The CGI request and output (cgi.h).
#include "engine/interface/cgi.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/base/common_errors.h"
#include "engine/base/ramfiles.h"
#include "engine/base/uppercas.h"
#include "engine/language/sysservices.h"
#include "platform/codepage.h"

namespace CGI {

namespace {

// ---- Hooks -------------------------------------------------------------------

int32_t DefaultEnv(const char* name, char* buffer, int32_t capacity) {
  const char* value = std::getenv(name);
  if (!value) return 0;
  const size_t length = std::strlen(value);
  if (buffer && capacity >= 0) {
    const size_t n = std::min(length, size_t(capacity));
    std::memcpy(buffer, value, n);
    buffer[n] = 0;
  }
  return int32_t(std::min<size_t>(length, INT32_MAX));
}

int g_lastOutputResult = 0;

int32_t DefaultOutput(const char* text) {
  g_lastOutputResult = RamFiles::WriteToStandardOutput(text);
  return g_lastOutputResult;
}

int32_t DefaultInput(char* buffer, int32_t count) {
  for (;;) {
    const ssize_t n = ::read(0, buffer, size_t(count));
    if (n >= 0) return int32_t(n);
    if (errno != EINTR) return -1;
  }
}

constexpr uint16_t kErrIllegalOp = 34;   // "Illegale Operation": a body that is no form data
constexpr uint16_t kErrIllegalChar = 45; // "Illegales Zeichen": a byte Windows-1252 lacks
constexpr uint16_t kErrBadNumber = 46;   // "Illegale Zahlenkonstante": a CONTENT_LENGTH that is no length
constexpr uint16_t kErrTooLong = 75;
constexpr char kCharsetField[] = "_charset_";

// The detail of a request refused for being sent in UTF-8, naming where it
// said so.
std::string Utf8Refusal(std::string_view where) {
  return "UTF-8 statt windows-1252 (" + std::string(where) + ")";
}

// Records error n with the engine's text and the detail after it.
int Refuse(uint16_t n, const std::string& detail) {
  Common::SetError(n, "");
  Common::ReplaceLastErrorText(std::string(Common::LastErrorText().view()) + ": " + detail);
  return n;
}

EnvProc g_env = DefaultEnv;
OutputProc g_output = DefaultOutput;
InputProc g_input = DefaultInput;

// ---- The tree ----------------------------------------------------------------

struct Node {
  std::string name;
  std::string value;  // at most 255 characters
  std::string whole;  // a long or "TEXT*" value whole (invariant 3)
  bool hasWhole = false;
  int32_t left = -1;
  int32_t right = -1;
};

struct CollateLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return UPPERCAS::CollateCompare(a, b) < 0;
  }
};

std::vector<Node> g_nodes;                         // g_nodes[0] is the root
std::map<std::string, int32_t, CollateLess> g_byName;  // name -> node
std::vector<int32_t> g_preorder;                   // built on demand
bool g_preorderValid = false;

// Inserts a new name; false (and nothing changes) when the name is there.
bool Insert(std::string_view name, std::string_view value, bool keepWhole) {
  const std::string key(name);
  const auto next = g_byName.upper_bound(key);
  if (next != g_byName.begin() && UPPERCAS::CollateCompare(std::prev(next)->first, key) == 0) return false;
  const int32_t index = int32_t(g_nodes.size());
  // The parent in the search tree is the predecessor when its right branch is
  // free, else the successor (whose left branch is then free).
  if (next != g_byName.begin() && g_nodes[size_t(std::prev(next)->second)].right < 0) {
    g_nodes[size_t(std::prev(next)->second)].right = index;
  } else if (next != g_byName.end()) {
    g_nodes[size_t(next->second)].left = index;
  }
  Node node;
  node.name = std::string(name);
  node.value = std::string(value.substr(0, ShortStr::kMax));
  if (keepWhole) {
    node.whole = std::string(value);
    node.hasWhole = true;
  }
  g_nodes.push_back(std::move(node));
  g_byName.emplace(key, index);
  g_preorderValid = false;
  return true;
}

const std::vector<int32_t>& Preorder() {
  if (g_preorderValid) return g_preorder;
  g_preorder.clear();
  std::vector<int32_t> stack;
  if (!g_nodes.empty()) stack.push_back(0);
  while (!stack.empty()) {
    const int32_t n = stack.back();
    stack.pop_back();
    g_preorder.push_back(n);
    if (g_nodes[size_t(n)].right >= 0) stack.push_back(g_nodes[size_t(n)].right);
    if (g_nodes[size_t(n)].left >= 0) stack.push_back(g_nodes[size_t(n)].left);
  }
  g_preorderValid = true;
  return g_preorder;
}

bool IsTextName(std::string_view name) { return UPPERCAS::WildcardMatch(name, "TEXT*"); }

// ---- Decoding ----------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One name=value pair is complete: into the tree, and whole into the text
// buffer of its name when it is long or a "TEXT*" parameter.
void CompletePair(const std::string& name, const std::string& value, bool inValue) {
  if (name.empty()) return;
  const bool keepWhole = (inValue && IsTextName(name)) || value.size() > ShortStr::kMax;
  if (!Insert(name, value, keepWhole)) return;
  if (keepWhole) {
    RamFiles::TextBufRewrite();
    RamFiles::TextBufWrite(std::string_view(value).substr(0, RamFiles::kTextBufSize - 1));
    RamFiles::SaveTextBufAs(name);
  }
}

// Reads the request body of length bytes (or until the input ends).
std::string ReadBody(int64_t length) {
  std::string body(size_t(length), '\0');
  int64_t done = 0;
  while (done < length) {
    const int64_t ask = std::min<int64_t>(length - done, 1 << 20);
    const int32_t got = g_input(body.data() + done, int32_t(ask));
    if (got <= 0) break;
    done += std::min<int64_t>(got, ask);
  }
  body.resize(size_t(done));
  return body;
}

// Whether a body of the content type is form data as Decode reads it: no
// type given, or "application/x-www-form-urlencoded" (parameters after ";"
// aside).
bool IsFormData(std::string_view type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  return type.empty() || UPPERCAS::WildcardMatch(type, "application/x-www-form-urlencoded");
}

// The first decoded name or value holding a byte Windows-1252 leaves
// undefined: "Parameter name, Zeichen n (0xHH)" with n counted from 1 in the
// value (", Name" before it when the name holds it), empty when there is
// none. The name is written with such bytes escaped as the request had them.
std::string FirstUndefined() {
  for (const Node& node : g_nodes)
    for (const std::string* text : {&node.name, node.hasWhole ? &node.whole : &node.value})
      if (const auto at = platform::FirstUndefinedInCp1252(*text)) {
        char code[8];
        std::string name;
        for (char c : node.name) {
          std::snprintf(code, sizeof code, "%%%02X", unsigned(uint8_t(c)));
          name += platform::FirstUndefinedInCp1252(std::string_view(&c, 1)) ? code : std::string(1, c);
        }
        std::snprintf(code, sizeof code, "0x%02X", unsigned(uint8_t((*text)[*at])));
        return "Parameter " + name + (text == &node.name ? ", Name" : "") + ", Zeichen " + std::to_string(*at + 1) +
               " (" + code + ")";
      }
  return {};
}

// A body length as CONTENT_LENGTH gives it: digits only; -1 when it is
// anything else (a sign, a blank, a letter).
int64_t ParseLength(std::string_view text) {
  if (text.empty()) return -1;
  int64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    if (n > kMaxBody) n = kMaxBody + 1;  // too long to read, whatever it says
  }
  return n;
}

// text without what surrounds it of the characters in around.
std::string_view Stripped(std::string_view text, std::string_view around) {
  const size_t first = text.find_first_not_of(around);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(around) - first + 1);
}

constexpr std::string_view kBlanks = " \t";

// Whether a character set's name names UTF-8: "utf-8", "UTF8", the other
// names a browser takes for it and the registered alias "csUTF8", in any
// case, with blanks and single or double quotes around it or not.
bool NamesUtf8(std::string_view name) {
  name = Stripped(name, " \t\"'");
  for (const std::string_view utf8 :
       {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8", "csutf8"})
    if (UPPERCAS::WildcardMatch(name, utf8)) return true;
  return false;
}

// The charset parameter of a content type ("text/html; charset=utf-8",
// blanks around the name and "=" allowed), empty when it has none.
std::string_view CharsetOf(std::string_view type) {
  for (size_t at = type.find(';'); at != std::string_view::npos; at = type.find(';', at + 1)) {
    std::string_view parameter = type.substr(at + 1);
    parameter = parameter.substr(0, parameter.find(';'));
    const size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        UPPERCAS::WildcardMatch(Stripped(parameter.substr(0, equals), kBlanks), "charset"))
      return parameter.substr(equals + 1);
  }
  return {};
}

}  // namespace

void SetProcs(EnvProc env, OutputProc output, InputProc input) {
  g_env = env ? env : DefaultEnv;
  g_output = output ? output : DefaultOutput;
  g_input = input ? input : DefaultInput;
}

bool GetEnv(std::string_view name, std::string& value) { return GetEnvLength(name, value) > 0; }

int64_t GetEnvLength(std::string_view name, std::string& value) {
  const std::string key(name);
  std::string buffer(ShortStr::kMax + 1, '\0');
  int32_t length = g_env(key.c_str(), buffer.data(), int32_t(ShortStr::kMax));
  // The value did not fit: ask again with room for the length it gave (a
  // value may change between two calls, so a few times at most).
  for (int tries = 0; tries < 3 && length > int32_t(buffer.size() - 1) && length <= kMaxBody; ++tries) {
    buffer.assign(size_t(length) + 1, '\0');
    length = g_env(key.c_str(), buffer.data(), length);
  }
  if (length < 1) {
    value.clear();
    return 0;
  }
  value.assign(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
  return std::max<int64_t>(length, int64_t(value.size()));
}

void Clear() {
  g_nodes.clear();
  g_byName.clear();
  g_preorder.clear();
  g_preorderValid = false;
  RamFiles::FreeSavedTextBufs();
}

void Decode(std::string_view data) {
  std::string name;
  std::string value;
  bool inValue = false;
  for (size_t i = 0; i < data.size() && data[i] != '\0'; ++i) {
    char c = data[i];
    if (c == '%' && i + 2 < data.size() && HexDigit(data[i + 1]) >= 0 && HexDigit(data[i + 2]) >= 0) {
      c = char(HexDigit(data[i + 1]) * 16 + HexDigit(data[i + 2]));
      i += 2;
      // Names and values reach their readers as zero-terminated texts: an
      // escaped NUL would cut a value short (or hide a name), so it is dropped.
      if (c == '\0') continue;
    } else if (c == '&') {
      CompletePair(name, value, inValue);
      name.clear();
      value.clear();
      inValue = false;
      continue;
    } else if (c == '=') {
      inValue = true;
      continue;
    } else if (c == '+') {
      c = ' ';
    }
    if (inValue) value += c;
    else if (name.size() < ShortStr::kMax) name += c;
  }
  CompletePair(name, value, inValue);
}

int ReadRequest() {
  Clear();
  std::string text;
  const bool lengthGiven = GetEnv("CONTENT_LENGTH", text);
  const int64_t bodyLength = lengthGiven ? ParseLength(text) : -1;
  if (lengthGiven && bodyLength < 0) {
    // "7 ", "+7" or "-5" is no length: reading no body would drop what the
    // person sent and answer as if the form were empty.
    return Refuse(kErrBadNumber, "CONTENT_LENGTH \"" + text.substr(0, 40) + "\"");
  }
  std::string query;
  const int64_t queryLength = GetEnvLength("QUERY_STRING", query);
  if (bodyLength > kMaxBody || queryLength > kMaxBody) {
    // Part of a form is no form: the program must not answer as if the
    // person had sent nothing, nor act on what happened to come first.
    return Refuse(kErrTooLong, std::string(bodyLength > kMaxBody ? "CONTENT_LENGTH" : "QUERY_STRING") + " > " +
                                   std::to_string(kMaxBody));
  }
  std::string type;
  if (bodyLength > 0 && GetEnv("CONTENT_TYPE", type) && !IsFormData(type)) {
    // A file upload or a text body read as form data would give names and
    // values nobody sent.
    return Refuse(kErrIllegalOp, "CONTENT_TYPE " + type.substr(0, type.find(';')));
  }
  if (bodyLength > 0 && NamesUtf8(CharsetOf(type))) return Refuse(kErrIllegalChar, Utf8Refusal("CONTENT_TYPE charset"));
  Decode(query);
  if (bodyLength > 0) Decode(ReadBody(bodyLength));
  // A browser names the encoding it sent the form in as the value of a
  // field "_charset_".
  if (const auto it = g_byName.find(kCharsetField);
      it != g_byName.end() && NamesUtf8(g_nodes[size_t(it->second)].value)) {
    Clear();
    return Refuse(kErrIllegalChar, Utf8Refusal(kCharsetField));
  }
  if (const std::string at = FirstUndefined(); !at.empty()) {
    Clear();
    return Refuse(kErrIllegalChar, at);
  }
  return 0;
}

ShortStr FindParamValue(std::string_view name) {
  const auto it = g_byName.find(std::string(name));
  if (IsTextName(name)) LoadWholeValue(name);
  return it == g_byName.end() ? ShortStr() : ShortStr(g_nodes[size_t(it->second)].value);
}

const std::string* WholeValue(std::string_view name) {
  const auto it = g_byName.find(std::string(name));
  if (it == g_byName.end() || !g_nodes[size_t(it->second)].hasWhole) return nullptr;
  return &g_nodes[size_t(it->second)].whole;
}

bool LoadWholeValue(std::string_view name) {
  // The buffer is kept under the name as the request spelled it.
  const auto it = g_byName.find(std::string(name));
  return it != g_byName.end() && RamFiles::LoadTextBufFrom(g_nodes[size_t(it->second)].name);
}

ShortStr GetParamName(int64_t index) {
  const std::vector<int32_t>& order = Preorder();
  if (index < 0 || index >= int64_t(order.size())) return {};
  return ShortStr(g_nodes[size_t(order[size_t(index)])].name);
}

size_t ParamCount() { return g_nodes.size(); }

int Write(std::string_view text) {
  g_lastOutputResult = 0;
  const std::string zeroTerminated(text);
  g_output(zeroTerminated.c_str());
  return g_lastOutputResult;
}

int WriteLn(std::string_view text) {
  const int first = Write(text);
  const int second = Write("\r\n");
  return first != 0 ? first : second;
}

int WriteHtml(std::string_view text) { return Write(SysServices::HtmlForm(text)); }

namespace {
// The language reaches the request and the output through its service hooks.
bool LanguageGetEnv(std::string_view name, ShortStr& value) {
  std::string text;
  const bool set = GetEnv(name, text);
  value = ShortStr(text);
  return set;
}
int LanguageWrite(std::string_view text) { return Write(text); }
ShortStr LanguageParam(std::string_view name) { return FindParamValue(name); }
}  // namespace

void UnitInit() {
  Clear();
  SetProcs(nullptr, nullptr, nullptr);
  SysServices::TServiceHooks hooks = SysServices::ServiceHooks();
  hooks.getEnv = LanguageGetEnv;
  hooks.cgiWrite = LanguageWrite;
  hooks.cgiParam = LanguageParam;
  SysServices::SetServiceHooks(hooks);
}

void UnitDone() { Clear(); }

}  // namespace CGI
