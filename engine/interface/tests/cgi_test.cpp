// The CGI request and output through injected hooks: decoding, the
// parameter tree and its order, long and TEXT* values in the named text
// buffers, the bounds on untrusted lengths, and the output hooks.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ramfiles.h"
#include "engine/interface/cgi.h"
#include "engine/interface/include/zetcore.h"
#include "engine/language/sysservices.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

// The request the hooks serve, and what they were asked and given.
struct Request {
  std::map<std::string, std::string> env;
  std::string body;
  size_t bodyRead = 0;
  int32_t inputCalls = 0;
  int32_t envCalls = 0;
  std::vector<std::string> written;
} g_request;

int32_t Env(const char* name, char* buffer, int32_t capacity) {
  ++g_request.envCalls;
  const auto it = g_request.env.find(name);
  if (it == g_request.env.end()) return 0;
  const size_t n = std::min(it->second.size(), size_t(capacity));
  it->second.copy(buffer, n);
  buffer[n] = 0;
  return int32_t(it->second.size());
}

int32_t Input(char* buffer, int32_t count) {
  ++g_request.inputCalls;
  // Delivers at most 1000 bytes a call, as a pipe may.
  const size_t n = std::min({size_t(count), size_t(1000), g_request.body.size() - g_request.bodyRead});
  g_request.body.copy(buffer, n, g_request.bodyRead);
  g_request.bodyRead += n;
  return int32_t(n);
}

int32_t Output(const char* text) {
  g_request.written.emplace_back(text);
  return 0;
}

class CgiTest : public zettest::EngineTest {
 protected:
  void SetUp() override {
    zettest::EngineTest::SetUp();
    g_request = Request{};
    ZetSetCGIProcs(Env, Output, Input);
  }
  void TearDown() override {
    ZetSetCGIProcs(nullptr, nullptr, nullptr);
    zettest::EngineTest::TearDown();
  }
  // Reads a GET request with that query string.
  static void Get(const std::string& query) {
    g_request.env = {{"QUERY_STRING", query}};
    ASSERT_EQ(ZetCgiInitParameters(), 0);
  }
  static std::vector<std::pair<std::string, std::string>> Params() {
    std::vector<std::pair<std::string, std::string>> out;
    char name[256];
    for (int32_t i = 0; ZetCgiGetParamName(i, name, sizeof name - 1) == 1; ++i)
      out.emplace_back(name, CGI::FindParamValue(name).str());
    return out;
  }
  static std::string Find(const std::string& name, int32_t* result = nullptr) {
    std::string value(80000, '\0');
    const int32_t r = ZetCgiFindParameter(name.c_str(), value.data(), int32_t(value.size() - 1));
    if (result) *result = r;
    value.resize(std::strlen(value.c_str()));
    return value;
  }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(CgiTest, DecodingCases) {
  const struct {
    const char* query;
    Pairs params;  // in pre-order
  } cases[] = {
      {"a=1&a=2&A=3", {{"a", "1"}}},                          // the first of equal names wins
      {"u=%e4%E4%fC", {{"u", "\xE4\xE4\xFC"}}},               // escapes in either case
      {"s=a+b%2Bc%20d", {{"s", "a b+c d"}}},                  // "+" is a blank, "%2B" a plus
      {"p=%zz%4&q=%&r=%4", {{"p", "%zz%4"}, {"q", "%"}, {"r", "%4"}}},  // malformed escapes stay
      {"=x&&y&z=", {{"y", ""}, {"z", ""}}},                   // a pair without a name is dropped
      {"k=a=b", {{"k", "ab"}}},                               // "=" is dropped inside a value
      {"n%3Dx=1&%26=2", {{"n=x", "1"}, {"&", "2"}}},          // escaped separators are characters
      {"v=%00b&n%00m=1", {{"v", "b"}, {"nm", "1"}}},           // an escaped NUL is dropped
      {"m=1&c=2&x=3", {{"m", "1"}, {"c", "2"}, {"x", "3"}}},  // pre-order of the search tree
      {"c=1&m=2&x=3", {{"c", "1"}, {"m", "2"}, {"x", "3"}}},
      {"m&x&c&a&d&y", {{"m", ""}, {"c", ""}, {"a", ""}, {"d", ""}, {"x", ""}, {"y", ""}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Get(c.query);
    EXPECT_EQ(Params(), c.params);
  }
  Get("Kunde=M%FCller");
  EXPECT_EQ(Find("KUNDE"), "M\xFCller");  // names match without regard to case
  int32_t result = 0;
  EXPECT_EQ(Find("fehlt", &result), "");
  EXPECT_EQ(result, -1);
  char name[8] = "x";
  EXPECT_EQ(ZetCgiGetParamName(1, name, 7), 0);
  EXPECT_STREQ(name, "x");  // nothing copied past the end
  EXPECT_EQ(ZetCgiGetParamName(-1, name, 7), 0);
}

TEST_F(CgiTest, LongAndTextValuesKeepTheirWholeText) {
  const std::string long1(300, 'a'), long2(300, 'b');
  Get("lang=" + long1 + "&lang=" + long2 + "&text1=Zeile+1%0D%0AZeile+2&kurz=x&Text2=" + std::string(70000, 'c'));
  EXPECT_EQ(CGI::FindParamValue("lang").str(), long1.substr(0, 255));  // the tree holds 255
  EXPECT_EQ(Find("lang"), long1);                                       // the first one, whole
  EXPECT_EQ(Find("TEXT1"), "Zeile 1\r\nZeile 2");
  EXPECT_EQ(RamFiles::TextBufLength(), 16u);  // looking TEXT1 up made its buffer current
  EXPECT_EQ(Find("kurz"), "x");
  EXPECT_EQ(Find("text2"), std::string(70000, 'c'));  // whole, past what the text buffer holds
  RamFiles::TextBufReset();
  EXPECT_EQ(RamFiles::TextBufLength(), 65534u);  // a program reads it there cut
  // A buffer too small for the value takes what fits and learns the size
  // the whole value needs.
  char small[11];
  EXPECT_EQ(ZetCgiFindParameter("text2", small, 10), 70000);
  EXPECT_STREQ(small, "cccccccccc");
  EXPECT_EQ(ZetCgiFindParameter("lang", small, 10), 300);
  EXPECT_EQ(ZetCgiFindParameter("kurz", small, 10), 0);
  EXPECT_STREQ(small, "x");
  // A new request frees the buffers of the last one.
  Get("kurz=y");
  EXPECT_FALSE(RamFiles::LoadTextBufFrom("lang"));
}

TEST_F(CgiTest, BodyAndQueryAreBothDecoded) {
  g_request.env = {{"QUERY_STRING", "a=1&b=2"}, {"CONTENT_LENGTH", "11"}};
  g_request.body = "b=3&c=%C4ndyyyy";  // 11 bytes are read: "b=3&c=%C4nd"
  ASSERT_EQ(ZetCgiInitParameters(), 0);
  EXPECT_EQ(Params(), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "\xC4nd"}}));
}

TEST_F(CgiTest, UntrustedLengthsAreBounded) {
  const struct {
    const char* length;
    std::string body;
    Pairs params;
    bool read;
  } cases[] = {
      {nullptr, "x=1", {{"q", "0"}}, false},               // unset
      {"3000", "x=1&y=2", {{"q", "0"}, {"x", "1"}, {"y", "2"}}, true},  // the body ends early
      {"7", "x=1&y=2&z=3", {{"q", "0"}, {"x", "1"}, {"y", "2"}}, true},  // the rest is not read
      {"0", "x=1", {{"q", "0"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length ? c.length : "unset");
    g_request = Request{};
    g_request.env["QUERY_STRING"] = "q=0";
    if (c.length) g_request.env["CONTENT_LENGTH"] = c.length;
    g_request.body = c.body;
    ASSERT_EQ(ZetCgiInitParameters(), 0);
    EXPECT_EQ(Params(), c.params);
    EXPECT_EQ(g_request.inputCalls > 0, c.read);
  }
  // A length that is not digits alone is no length: the request is refused,
  // never read as one without a body.
  for (const char* length : {"abc", "-5", "+7", "7 ", " 7", "7x", "0x7"}) {
    SCOPED_TRACE(length);
    Get("alt=1");
    g_request = Request{};
    g_request.env = {{"QUERY_STRING", "q=0"}, {"CONTENT_LENGTH", length}};
    g_request.body = "x=1&y=2";
    EXPECT_EQ(ZetCgiInitParameters(), -46);
    char text[256];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -46);
    EXPECT_EQ(std::string(text), std::string("Illegale Zahlenkonstante: CONTENT_LENGTH \"") + length + "\"");
    EXPECT_EQ(Params(), Pairs{});
    EXPECT_EQ(g_request.inputCalls, 0);
  }
  // A body or a query string above 8 MiB is not read at all and the request
  // is refused, not taken as an empty form; the query's parameters go too.
  const std::string above = std::to_string(8 * 1024 * 1024 + 1);
  const struct {
    std::map<std::string, std::string> env;
    const char* error;
  } refused[] = {
      {{{"QUERY_STRING", "q=0"}, {"CONTENT_LENGTH", above}}, "Zeichenkette zu lang: CONTENT_LENGTH > 8388608"},
      {{{"QUERY_STRING", "q=0"}, {"CONTENT_LENGTH", "99999999999999999999"}},
       "Zeichenkette zu lang: CONTENT_LENGTH > 8388608"},
      {{{"QUERY_STRING", "q=" + std::string(8 * 1024 * 1024, 'q')}}, "Zeichenkette zu lang: QUERY_STRING > 8388608"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    Get("alt=1");
    g_request = Request{};
    g_request.env = c.env;
    g_request.body = "x=1";
    EXPECT_EQ(ZetCgiInitParameters(), -75);
    char text[256];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -75);
    EXPECT_STREQ(text, c.error);
    EXPECT_EQ(Params(), Pairs{});
    EXPECT_EQ(g_request.inputCalls, 0);
  }
  // A body of 8 MiB exactly is read whole, in as many pieces as the input
  // delivers, and its value is given whole.
  g_request = Request{};
  g_request.body = "big=" + std::string(8 * 1024 * 1024 - 4, 'z');
  g_request.env["CONTENT_LENGTH"] = std::to_string(g_request.body.size());
  ASSERT_EQ(ZetCgiInitParameters(), 0);
  EXPECT_EQ(g_request.bodyRead, g_request.body.size());
  int32_t needed = 0;
  EXPECT_EQ(Find("big", &needed).size(), 79999u);
  ASSERT_EQ(needed, 8 * 1024 * 1024 - 4);
  std::string whole(size_t(needed) + 1, '\0');
  EXPECT_EQ(ZetCgiFindParameter("big", whole.data(), needed), 0);
  EXPECT_EQ(whole.find_first_not_of('z'), size_t(needed));
}

// Only form data are read as form data, and only characters the tables can
// hold are taken: a file upload, a text body, a form sent in UTF-8 whose
// bytes Windows-1252 leaves undefined, or one that says it was sent in UTF-8,
// is refused whole with its reason, the parameters of the last request gone
// and the body unread where its type refuses it.
TEST_F(CgiTest, BodiesThatAreNoFormDataAndUndefinedCharactersAreRefused) {
  const std::string multipart =
      "--XyZ\r\nContent-Disposition: form-data; name=\"kunde\"\r\n\r\nMeier\r\n--XyZ--\r\n";
  const struct {
    const char* type;  // CONTENT_TYPE, null when unset
    std::string query, body;
    int32_t result;
    const char* error;
    Pairs params;
  } cases[] = {
      {"multipart/form-data; boundary=XyZ", "q=0", multipart, -34,
       "Illegale Operation: CONTENT_TYPE multipart/form-data", {}},
      {"text/plain", "q=0", "kunde=Meier\r\nort=Bonn\r\n", -34, "Illegale Operation: CONTENT_TYPE text/plain", {}},
      {"Application/X-WWW-Form-Urlencoded; charset=windows-1252", "q=0", "kunde=M%FCller", 0, "",
       {{"q", "0"}, {"kunde", "M\xFCller"}}},
      {nullptr, "q=0", "kunde=Meier", 0, "", {{"q", "0"}, {"kunde", "Meier"}}},
      {"multipart/form-data", "q=0", "", 0, "", {{"q", "0"}}},  // no body: nothing to refuse
      // "Łódź" in UTF-8: C5 81 is an undefined byte in the second place.
      {nullptr, "q=0", "stadt=%C5%81%C3%B3d%C5%BA", -45, "Illegales Zeichen: Parameter stadt, Zeichen 2 (0x81)", {}},
      {nullptr, "a%9Db=1", "", -45, "Illegales Zeichen: Parameter a%9Db, Name, Zeichen 2 (0x9D)", {}},
      {nullptr, "lang=" + std::string(300, 'x') + "%8F", "", -45,
       "Illegales Zeichen: Parameter lang, Zeichen 301 (0x8F)", {}},
      {nullptr, "euro=%80%9F%A0%FF", "", 0, "", {{"euro", "\x80\x9F\xA0\xFF"}}},  // defined, all of them
      // "M\xFCnchen" in UTF-8 holds defined bytes only: the request that says
      // it was sent so is refused, by its type or by the browser's field.
      {"application/x-www-form-urlencoded; charset=UTF-8", "q=0", "stadt=M%C3%BCnchen", -45,
       "Illegales Zeichen: UTF-8 statt windows-1252 (CONTENT_TYPE charset)", {}},
      {"application/x-www-form-urlencoded;charset=\"utf8\"", "q=0", "stadt=M%C3%BCnchen", -45,
       "Illegales Zeichen: UTF-8 statt windows-1252 (CONTENT_TYPE charset)", {}},
      {nullptr, "_charset_=UTF-8&stadt=M%C3%BCnchen", "", -45,
       "Illegales Zeichen: UTF-8 statt windows-1252 (_charset_)", {}},
      {nullptr, "q=0", "stadt=M%C3%BCnchen&_CHARSET_=utf-8", -45,
       "Illegales Zeichen: UTF-8 statt windows-1252 (_charset_)", {}},
      {nullptr, "_charset_=windows-1252&stadt=M%FCnchen", "", 0, "",
       {{"_charset_", "windows-1252"}, {"stadt", "M\xFCnchen"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " " + c.body);
    Get("alt=1");
    g_request = Request{};
    g_request.env = {{"QUERY_STRING", c.query}};
    if (c.type) g_request.env["CONTENT_TYPE"] = c.type;
    if (!c.body.empty()) g_request.env["CONTENT_LENGTH"] = std::to_string(c.body.size());
    g_request.body = c.body;
    EXPECT_EQ(ZetCgiInitParameters(), c.result);
    EXPECT_EQ(Params(), c.params);
    if (c.result != 0) {
      char text[400];
      EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), c.result);
      EXPECT_STREQ(text, c.error);
      EXPECT_FALSE(RamFiles::LoadTextBufFrom("lang")) << "no text buffer is left";
    }
    if (c.result == -34 || (c.type && c.result != 0)) {
      EXPECT_EQ(g_request.inputCalls, 0) << "the body is not read";
    }
  }
}

// Every spelling of UTF-8 a browser or a hand-written form may send is
// refused, in the content type's charset (blanks around the name and "=")
// and in the browser's field "_charset_" (decoded); other character sets
// are taken as they always were.
TEST_F(CgiTest, EverySpellingOfUtf8IsRefusedAndOtherCharsetsAreTaken) {
  const std::string_view utf8[] = {"utf-8", "UTF-8", "Utf8", "UTF8", "\"utf-8\"", "'utf-8'", " utf-8 ", "\tutf-8",
                                   "' UTF-8 '", "\"utf8\"", "unicode-1-1-utf-8", "X-Unicode20UTF8", "csUTF8"};
  const std::string_view others[] = {"windows-1252", "'windows-1252'", "iso-8859-1", "cp1252", "utf-16", "utf-8x", "",
                                     "\"\""};
  const std::string_view parameters[] = {"charset=", "charset = ", "CharSet =", "charset\t=\t", " charset= "};
  const std::string typeRefused = "Illegales Zeichen: UTF-8 statt windows-1252 (CONTENT_TYPE charset)";
  const std::string fieldRefused = "Illegales Zeichen: UTF-8 statt windows-1252 (_charset_)";
  // The query as a browser escapes the field's value.
  auto escaped = [](std::string_view value) {
    std::string out;
    for (const char c : value) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", unsigned(uint8_t(c)));
      out += std::isalnum(uint8_t(c)) || c == '-' ? std::string(1, c) : c == ' ' ? std::string("+") : std::string(hex);
    }
    return out;
  };
  auto run = [&](const std::string& type, const std::string& query, const std::string& refusal) {
    SCOPED_TRACE("CONTENT_TYPE " + type + ", QUERY_STRING " + query);
    g_request = Request{};
    g_request.body = "stadt=M%FCnchen";
    g_request.env = {{"QUERY_STRING", query}, {"CONTENT_TYPE", type},
                     {"CONTENT_LENGTH", std::to_string(g_request.body.size())}};
    const int32_t result = ZetCgiInitParameters();
    if (refusal.empty()) {
      EXPECT_EQ(result, 0);
      return;
    }
    EXPECT_EQ(result, -45);
    char text[400];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -45);
    EXPECT_EQ(text, refusal);
    EXPECT_TRUE(Params().empty());
  };
  for (const std::string_view parameter : parameters) {
    for (const std::string_view name : utf8)
      run("application/x-www-form-urlencoded;" + std::string(parameter) + std::string(name), "q=0", typeRefused);
    for (const std::string_view name : others)
      run("application/x-www-form-urlencoded;" + std::string(parameter) + std::string(name), "q=0", "");
  }
  for (const std::string_view name : utf8) run("", "_charset_=" + escaped(name) + "&q=0", fieldRefused);
  for (const std::string_view name : others) run("", "_charset_=" + escaped(name) + "&q=0", "");
}

TEST_F(CgiTest, QueryStringIsReadInFull) {
  const std::string value(5000, 'v');
  Get("erst=1&lang=" + value + "&letzt=2");
  EXPECT_EQ(Find("letzt"), "2");
  EXPECT_EQ(Find("lang"), value);
  EXPECT_EQ(g_request.envCalls, 3);  // each variable once, the query once more with room for it
}

TEST_F(CgiTest, ManySortedNamesNeitherRecurseNorWalk) {
  std::string query;
  constexpr int kCount = 50000;
  for (int i = 0; i < kCount; ++i) {
    char pair[32];
    std::snprintf(pair, sizeof pair, "n%07d=%d&", i, i);
    query += pair;
  }
  Get(query);
  ASSERT_EQ(CGI::ParamCount(), size_t(kCount));
  EXPECT_EQ(CGI::GetParamName(kCount - 1).str(), "n0049999");  // a chain to the right: insertion order
  EXPECT_EQ(Find("N0012345"), "12345");
}

TEST_F(CgiTest, OutputThroughTheHook) {
  EXPECT_EQ(CGI::Write("a"), 0);
  EXPECT_EQ(CGI::WriteLn("b"), 0);
  EXPECT_EQ(CGI::WriteHtml("<\xE4\xEB>\"&A\xA9'"), 0);
  EXPECT_EQ(g_request.written,
            (std::vector<std::string>{"a", "b", "\r\n", "&lt;&auml;&#235;&gt;&quot;&amp;A&copy;&#39;"}));
  // The language reaches the same request and output.
  Get("kunde=Meier");
  EXPECT_EQ(SysServices::ServiceHooks().cgiParam("KUNDE").str(), "Meier");
  ShortStr value;
  EXPECT_TRUE(SysServices::ServiceHooks().getEnv("QUERY_STRING", value));
  EXPECT_EQ(value.str(), "kunde=Meier");
  EXPECT_EQ(SysServices::ServiceHooks().cgiWrite("z"), 0);
  EXPECT_EQ(g_request.written.back(), "z");
}

}  // namespace
