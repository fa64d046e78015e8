// Face matching through a private fontconfig configuration (see fontmatch.h).
#include "platform/fonts/fontmatch.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <strings.h>

#include "platform/codepage.h"
#include "platform/fonts/font.h"

namespace platform::fonts {

namespace {

// Pairs a face name a request may carry with the family the configuration prefers for it; both are
// string literals, so FindAlias can return pointers into the table.
struct Alias {
  const char* face;
  const char* family;
};

// The faces the toolkit and stored documents name, and what stands in for them.
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Helv", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"sans-serif", "Liberation Sans"},
    {"serif", "Liberation Serif"},
    {"monospace", "Liberation Mono"},
};

// Builds the configuration as XML text: two font directories, a cache directory and one alias per
// kAliases entry. Binding "same" gives the preferred family the strength of the name it replaces.
// The names are pasted in unescaped, so entries must hold no XML markup characters.
std::string ConfigText() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
      "  <dir>/usr/share/fonts</dir>\n"
      "  <dir>/usr/local/share/fonts</dir>\n"
      "  <cachedir>/var/cache/fontconfig</cachedir>\n";
  for (const Alias& a : kAliases) {
    xml += "  <alias binding=\"same\"><family>";
    xml += a.face;
    xml += "</family><prefer><family>";
    xml += a.family;
    xml += "</family></prefer></alias>\n";
  }
  xml += "</fontconfig>\n";
  return xml;
}

// The one configuration of the process; fonts are made on the UI thread, the
// lock only guards the first build.
FcConfig* Config() {
  static std::once_flag once;
  static FcConfig* config = nullptr;
  // If the lambda throws, std::call_once leaves the flag unset and the next call tries the build
  // again, so callers get either a built configuration or the exception, never a null pointer.
  std::call_once(once, [] {
    FcConfig* c = FcConfigCreate();
    const std::string xml = ConfigText();
    if (!c || !FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
        !FcConfigBuildFonts(c))
      throw std::runtime_error("fonts: the private fontconfig configuration could not be built");
    config = c;
  });
  return config;
}

// The upper nibble holds the family and the low two bits the pitch; FIXED_PITCH is only looked at
// when the family is none of the three handled, so FF_ROMAN with a fixed pitch still gives
// "serif".
const char* GenericFamily(uint8_t pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case win::FF_ROMAN:
      return "serif";
    case win::FF_MODERN:
      return "monospace";
    case win::FF_SWISS:
      return "sans-serif";
    default:
      return (pitchAndFamily & 0x03) == win::FIXED_PITCH ? "monospace" : "sans-serif";
  }
}

// Case-insensitive, so "helv" finds the Helv entry; the generic names are in the table too, so
// "serif" counts as mapped.
const Alias* FindAlias(const std::string& face) {
  for (const Alias& a : kAliases)
    if (strcasecmp(a.face, face.c_str()) == 0) return &a;
  return nullptr;
}

}  // namespace

FaceFile MatchFace(const win::LOGFONT& lf) {
  FcConfig* config = Config();
  FcPattern* pattern = FcPatternCreate();
  const std::string face = win::FaceNameOf(lf);
  // fontconfig speaks UTF-8; the face name is Windows-1252.
  const std::string utf8Face = Cp1252ToUtf8(face);
  // The requested family goes first and the generic one second: fontconfig prefers earlier family
  // values, so an aliased or installed face wins and an unknown name falls back to the generic
  // family. An empty name adds no family value.
  if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Face.c_str()));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(lf.lfPitchAndFamily)));
  // Zero or negative weights mean FW_NORMAL, and values are clamped to 1000, the top of the
  // OpenType scale that FcWeightFromOpenType converts from.
  const int weight = lf.lfWeight > 0 ? lf.lfWeight : win::FW_NORMAL;
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight < 1000 ? weight : 1000));
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Substitution must come before FcFontMatch: FcConfigSubstitute applies the aliases of
  // ConfigText and FcDefaultSubstitute fills the fields left unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  FaceFile result;
  FcResult status = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &status);
  FcPatternDestroy(pattern);
  if (!match) return result;
  FcChar8* text = nullptr;
  // The strings point into match, so they are copied into result before match is destroyed; with
  // no match every field keeps its default and path stays empty.
  if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch) result.path = reinterpret_cast<char*>(text);
  if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch) result.family = reinterpret_cast<char*>(text);
  int value = 0;
  if (FcPatternGetInteger(match, FC_INDEX, 0, &value) == FcResultMatch) result.index = value;
  if (FcPatternGetInteger(match, FC_WEIGHT, 0, &value) == FcResultMatch) result.weight = FcWeightToOpenType(value);
  if (FcPatternGetInteger(match, FC_SLANT, 0, &value) == FcResultMatch) result.italic = value != FC_SLANT_ROMAN;
  FcPatternDestroy(match);
  return result;
}

// Keeps the caller's spelling when the name is an alias key or the matched family itself: "helv"
// reports "helv", while "No Such Face" matched to Liberation Sans reports "Liberation Sans". An
// empty request reports the family.
std::string ReportedFaceName(const win::LOGFONT& lf, const FaceFile& face) {
  const std::string requested = win::FaceNameOf(lf);
  if (!requested.empty() && (FindAlias(requested) || strcasecmp(requested.c_str(), face.family.c_str()) == 0))
    return requested;
  return face.family;
}


std::vector<std::string> FaceNames() {
  std::vector<std::string> names;
  for (const Alias& a : kAliases)
    if (std::strcmp(a.face, "sans-serif") && std::strcmp(a.face, "serif") && std::strcmp(a.face, "monospace"))
      names.emplace_back(a.face);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  // Under the test font the listing is skipped, so only the alias keys, minus the three generic
  // names, are offered. Families arrive as UTF-8 and are turned back into cp1252.
  if (FcFontSet* set = TestFontOn() ? nullptr : FcFontList(Config(), pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
        names.push_back(Utf8ToCp1252(reinterpret_cast<const char*>(family)));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // Ordered case-insensitively with byte order breaking ties, so "Arial" sorts before "arial";
  // std::unique then keeps the first of each group of case-insensitive equals, here "Arial".
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c ? c < 0 : a < b;
  });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }),
              names.end());
  return names;
}

}  // namespace platform::fonts
