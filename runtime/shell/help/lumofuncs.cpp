// lumofuncs: writes the reference of Lumo for the help compiler: the
// topics of the built-in functions, of the host commands a project's
// program calls and of the language's statements:
//
//   lumofuncs OUT.txt
//
// What always holds:
//   1. The contents topic LUMO_REFERENZ leads to the overview of the
//      functions (LUMO_FUNKTIONEN), of the host commands (LUMO_BEFEHLE) and
//      to every topic of the language.
//   2. A function of the language's function groups (the expression
//      editor's and those of tables, text files, serial ports and print
//      attributes) has one topic, whatever the number of its names; each of
//      its names is a keyword of it, so the expression editor's "?" (a
//      keyword search for the name) finds it, and so are the words of the
//      language its entry explains (Fields). Its text is the entry of lumoref.h: the call with named and
//      typed parameters ("Gleichbedeutend" names its other names, never
//      the one the call shows), the answer, the run errors and an example. A
//      function the engine describes without an entry, or an entry the
//      engine does not know, stops the writer: the reference has no gaps.
//      The topic's context is FN_, its first name as the engine spells it
//      (Windows-1252; others become "_") and the name's length.
//   3. A host command has one topic under both of its names (German and
//      English, both keywords); its description and parameters are the
//      program's own command table, its answer, run errors and example
//      lumoref.h's; the example of a command without a result "liefert
//      nichts".
//   4. The engine's names (Windows-1252) are written as UTF-8; the texts of
//      lumoref.h are UTF-8 already. Example lines and calls are written so
//      that the help compiler takes none of their brackets as markup.
//   5. Calls, examples, their output and modules stand apart from the text
//      as the hand-written topics' examples do: each line an indented
//      example (a tab first), which the help shows in its fixed-width font;
//      "Ausgabe:" and "Ergebnis:" stay text. A blank inside quotes there
//      is a non-breaking one: a line the window wraps never splits a
//      quoted text.
//   6. Every statement of the language is a keyword of the topic that
//      explains it, with its dot as a job writes it and without it as a
//      module does; so is every word of its expressions and print lines
//      (operators, sums, linked records), which have no group of their own.
//   7. An example whose result is a number with decimals names the format
//      that shows it so in a text line, where a number shows without
//      decimals unless a format gives them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/codepage.h"
#include "platform/collate.h"
#include "runtime/services/hostcmds.h"
#include "runtime/shell/help/lumoref.h"

namespace {

// The function groups of the language's name table, in the expression
// editor's order and then the others, with the heading of each in the
// overview and what the functions of the group share.
struct Group {
  int32_t number;
  const char* heading;
  const char* intro = "";
};
constexpr Group kGroups[] = {
    {200, "Datumsangaben"},
    {201, "Texte, Dateien und Umgebung"},
    {202, "Zahlen und Laufwerke"},
    {206, "Zwei Texte und Dateinamen"},
    {207, "Verschiedenes: Tabellen, Felder, Arrays und Ausgabe",
     "Die Beispiele, die eine Tabelle oder ein Feld nennen, laufen über die [Beispieltabelle "
     "KUNDEN|LUMO_BEISPIELTABELLE]; für die Memo- und Bildfelder nennen die Themen Beispiele mit den Feldern "
     "Bemerkung und Foto der Kunden des Beispielprojekts."},
    {220, "Markierungen",
     "Die Beispiele markieren Datensätze der [Beispieltabelle KUNDEN|LUMO_BEISPIELTABELLE]; im Beispielprojekt laufen "
     "sie ebenso über dessen Tabelle KUNDEN, deren erste Kunden die Nummern 1 und 2 haben."},
    {203, "Tabellen, Datensätze und Markierungen",
     "Diese Funktionen nehmen als erstes Argument die Tabelle: ihren Namen im Projekt, etwa KUNDEN, oder ihre "
     "Nummer (FileNo liefert die der aktuellen, OpenDb die einer Tabelle, die ein Programm selbst öffnet). Sie "
     "wirken, wenn ein Programm oder ein Datenbankjob läuft. Eine Tabelle, die nicht geöffnet ist, hält das "
     "Programm mit dem Laufzeitfehler 58 \"Tabellenname erwartet\" an. Fehlt der Tabelle ein Recht (anfügen, "
     "ändern, löschen, Indizes pflegen), ist das kein Fehler: die Funktion tut nichts und liefert 0. Die "
     "Funktionen, die sich durch die Datensätze bewegen, machen den Datensatz, dessen Satznummer sie liefern, zum "
     "aktuellen: seine Felder (NAME oder KUNDEN.NAME) lesen dann seine Werte. Ein Feld nennen sie bei seiner "
     "Nummer, 1 für das erste Feld der Tabelle; LabelNo liefert sie zu einem Namen. Ihre Beispiele laufen über die "
     "[Beispieltabelle KUNDEN|LUMO_BEISPIELTABELLE] mit den Feldern NR, NAME, ORT, UMSATZ, NOTIZ und BILD und den "
     "Kunden Meier und Schulz; wo ein Beispiel im Beispielprojekt nicht läuft, nennt das Thema eines für die Kunden "
     "des Beispielprojekts."},
    {204, "Textdateien",
     "Ein Programm schreibt und liest mit diesen Funktionen eigene Textdateien, bis zu drei zugleich: Rewrite, "
     "TAppend oder Reset öffnet eine Datei und liefert ihre Nummer (1 bis 3), die die anderen Funktionen nehmen; "
     "Close schließt sie wieder. Der Name \"RAMTEXT\" (auch klein geschrieben) bezeichnet statt einer Datei den "
     "Textpuffer des Programms. Eine Datei, die sich nicht öffnen lässt, und eine Nummer, unter der keine Datei "
     "offen ist, halten das Programm mit einem Laufzeitfehler an; Close liefert seinen Fehler als Ergebnis. Was "
     "ein Programm oder Job offen lässt, wird an seinem Ende geschrieben und geschlossen."},
    {205, "Serielle Schnittstelle",
     "CommOpen öffnet eine serielle Schnittstelle und liefert ihre Kennung; das Programm hält sie in einer "
     "Variablen und gibt sie den anderen Funktionen. Ohne Schnittstelle liefert CommOpen -1."},
    {209, "Druckattribute"},
};

struct Function {
  std::vector<std::string> names;  // UTF-8, the engine's order
  const lumoref::FunctionRef* ref = nullptr;
};

std::string Utf8(const std::string& cp1252) { return platform::Cp1252ToUtf8(cp1252); }

// A context name for a name: letters and digits upper-cased, others "_",
// then its length, so that two names never share one.
std::string ContextOf(const std::string& prefix, const std::string& name) {
  std::string out = prefix;
  for (unsigned char c : name) out += std::isalnum(c) ? char(std::toupper(c)) : '_';
  return out + "_" + std::to_string(name.size());
}

// A line written so that the help compiler shows it as it stands: no
// bracket pair with a bar inside it (a jump or pop-up to the compiler), no
// leading "#", "=", "!", "@" or "- " (its directives).
std::string Literal(std::string s) {
  for (char& c : s)
    if (c == '{') c = '(';
    else if (c == '}') c = ')';
  if (s.find('|') != std::string::npos) {
    for (char& c : s) {
      if (c == '[') c = '(';
      else if (c == ']') c = ')';
    }
  }
  if (!s.empty() && (s[0] == '#' || s[0] == '=' || s[0] == '!' || s[0] == '@' || s.rfind("- ", 0) == 0))
    s = "\xC2\xA0" + s;  // a no-break space keeps the first character from the compiler
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
  out.push_back(text.substr(at));
  return out;
}

// Code or output: each line an indented example of its own (led by a tab,
// set in the help's fixed-width font), its leading blanks kept as no-break
// spaces, an empty line kept as one.
// A blank inside quotes ('...' or "...") becomes a non-breaking one, so
// that a long line never wraps inside a text it quotes (Str's ' ').
std::string QuotedBlanksKept(const std::string& line) {
  std::string kept;
  char open = 0;
  for (const char c : line) {
    if (open ? c == open : c == '\'' || c == '"') open = open ? 0 : c;
    if (c == ' ' && open) kept += "\xC2\xA0";
    else kept += c;
  }
  return kept;
}

void Block(std::string& out, const std::string& text) {
  for (const std::string& line : Lines(text)) {
    const size_t blanks = std::min(line.find_first_not_of(' '), line.size());
    std::string shown;
    for (size_t i = 0; i < blanks; ++i) shown += "\xC2\xA0";
    shown += Literal(QuotedBlanksKept(line.substr(blanks)));
    out += "\t" + (shown.empty() ? std::string("\xC2\xA0") : shown) + "\n";
  }
  out += "\n";
}

void Example(std::string& out, const char* example, const char* result) {
  const bool job = std::string(example).find('\n') != std::string::npos;
  out += job ? "! Beispiel: ein Datenbankjob\n\n" : "! Beispiel\n\n";
  Block(out, example);
  out += job ? "Ausgabe:\n\n" : "Ergebnis:\n\n";
  Block(out, *result ? result : "(ein leerer Text)");
}

const lumoref::FunctionRef* RefOf(const std::vector<std::string>& cp1252Names) {
  for (const auto& ref : lumoref::kFunctions)
    for (const std::string& n : cp1252Names)
      if (platform::Utf8ToCp1252(ref.name) == n) return &ref;
  return nullptr;
}

// The functions of the expression editor's groups, each with all its names.
std::vector<std::pair<int32_t, std::vector<Function>>> Functions(std::string& fault) {
  std::vector<std::pair<int32_t, std::vector<Function>>> out;
  std::set<std::string> seen;
  std::set<const lumoref::FunctionRef*> used;
  for (const Group& g : kGroups) {
    std::map<uint32_t, std::vector<std::string>> byCode;
    std::vector<uint32_t> order;
    for (int32_t i = 1, n = ZetGetFunctionCount(g.number); i <= n; ++i) {
      char name[64] = {}, help[256] = {}, signature[64] = {};
      uint32_t code = 0, flag = 0, params = 0;
      ZetGetFunctionName(g.number, i, name, 40, &code);
      if (!name[0] || seen.count(name)) continue;
      if (ZetGetFunctionDescription(name, &params, help, 255, signature, 40, &flag) != 0) continue;
      seen.insert(name);
      if (!byCode.count(code)) order.push_back(code);
      byCode[code].push_back(name);
    }
    std::vector<Function> functions;
    for (uint32_t code : order) {
      Function f;
      f.ref = RefOf(byCode[code]);
      for (const std::string& n : byCode[code]) f.names.push_back(Utf8(n));
      if (!f.ref) fault += "no reference for " + f.names[0] + "\n";
      else used.insert(f.ref);
      functions.push_back(std::move(f));
    }
    std::sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
      return platform::Collate(platform::Utf8ToCp1252(a.names[0]), platform::Utf8ToCp1252(b.names[0]), true) < 0;
    });
    if (!functions.empty()) out.emplace_back(g.number, std::move(functions));
  }
  for (const auto& ref : lumoref::kFunctions)
    if (!used.count(&ref)) fault += std::string("a reference the engine does not offer: ") + ref.name + "\n";
  return out;
}

std::string Title(const std::vector<std::string>& names) {
  std::string t = names[0];
  for (size_t i = 1; i < names.size(); ++i) t += (i == 1 ? " (" : ", ") + names[i];
  return names.size() > 1 ? t + ")" : t;
}

void WriteFunctions(std::string& out, const std::vector<std::pair<int32_t, std::vector<Function>>>& groups) {
  out += "= LUMO_FUNKTIONEN Die Funktionen von Lumo\n@keywords Funktionen; Lumo; Funktionen von Lumo\n";
  out += "Lumo ist die Sprache der Bedingungen, Ausdrücke und Programme eines Projekts. Ihre eingebauten Funktionen "
         "liefern Werte aus Daten, Texten, Datumsangaben und Tabellen; der [Formel-Assistent|FORMEL_ASSISTENT] setzt "
         "sie ein. Wählen Sie eine Funktion, um ihren Aufruf, ihr Ergebnis und ein Beispiel zu lesen.\n\n";
  out += "Im Aufruf steht hinter jedem Parameter sein Typ: Zahl (auch eine Uhrzeit in Minuten), Datum (ein Datum "
         "wie 24.12.2026, das als Tagesnummer gerechnet wird), Text (höchstens 255 Zeichen), beliebig (ein Wert "
         "jedes Typs: Zahl, Datum oder Text), Variable (der Name einer Array-Variablen), Feld, Memofeld oder "
         "Blobfeld (ein Feld, etwa KUNDEN.NOTIZ), Tabelle (der Name einer geöffneten Tabelle, etwa KUNDEN, oder "
         "ihre Nummer), Fields (eine Liste von Feldern, Fields(NAME, ORT)). Ein Parameter in eckigen Klammern "
         "kann fehlen; dann gilt der Wert hinter \"=\" oder der beschriebene.\n\n";
  out += "Allgemeine Laufzeitfehler: 56 \"... erwartet\", wenn eine Klammer oder ein Komma fehlt, und 44 \"Typen "
         "stimmen nicht überein\", wenn ein Argument den falschen Typ hat (etwa ein Text, wo eine Zahl verlangt ist). "
         "Die weiteren Argumente werden dann nicht mehr gelesen.\n\n";
  for (const auto& [number, functions] : groups) {
    const auto g = std::find_if(std::begin(kGroups), std::end(kGroups), [n = number](const Group& x) { return x.number == n; });
    out += std::string("! ") + g->heading + "\n";
    if (*g->intro) out += std::string(g->intro) + "\n\n";
    for (const Function& f : functions)
      out += "- [" + Title(f.names) + "|" + ContextOf("FN_", platform::Utf8ToCp1252(f.names[0])) + "]\n";
    out += "\n";
  }
  out += "Siehe auch: [Die Sprache Lumo|LUMO_REFERENZ]\n\n";
  out += "= LUMO_BEISPIELTABELLE Die Beispieltabelle KUNDEN der Funktionen\n@keywords Beispieltabelle; Beispiele "
         "der Funktionen\n";
  out += "Die Beispiele der Funktionen, die eine Tabelle, ein Feld oder eine Datei nennen, laufen über eine kleine "
         "Beispieltabelle KUNDEN in einem Ordner für sich, nicht über die Tabelle KUNDEN des Beispielprojekts "
         "Bestellungen. Ein Ausdruck wird für den Datensatz 1 berechnet; ein Datenbankjob läuft über die Tabelle und "
         "gibt in eine Textdatei aus.\n\n";
  out += "- Die Felder: 1 NR (automatische Nummer), 2 NAME und 3 ORT (Texte von 20 Zeichen), 4 UMSATZ (eine Zahl), 5 "
         "NOTIZ (ein Memofeld) und 6 BILD (ein Blobfeld).\n"
         "- Die Datensätze: 1 Meier in Bonn, Umsatz 1200,5, mit einer Notiz aus den Zeilen \"Erste Zeile\" und "
         "\"Zweite Zeile\"; 2 Schulz in Köln, Umsatz 80, ohne Notiz.\n"
         "- Im Ordner liegen außerdem die Textdatei BRIEF.TXT mit der Zeile \"Guten Tag\", die Datei ALT.TXT und die "
         "Tabelle ARTIKEL.DAT mit denselben Feldern. Sie ist nicht geöffnet; öffnet ein Beispiel sie mit OpenDb, hat "
         "sie die Nummer 2.\n\n";
  out += "! Im Beispielprojekt\n"
         "Die Tabelle KUNDEN des Beispielprojekts hat andere Felder: 1 KundenNr, 2 Name, 3 Vorname, 4 Straße, 5 PLZ, "
         "6 Ort, 7 Telefon, 8 Kundenart, 9 Stammkunde, 10 Bemerkung (ein Memofeld), 11 Foto (ein Bild), 12 "
         "Interessen und 13 Volltext (Beziehungsfelder); sie hat 150 Kunden. Ein Feld wie UMSATZ oder NOTIZ gibt es "
         "dort nicht, und ein Feld bei seiner Nummer ist dort ein anderes: das Feld 3 ist der Vorname. Wo ein Beispiel "
         "im Beispielprojekt nicht läuft oder dort Daten ändern würde, zeigt das Thema der Funktion unter \"Im "
         "Beispielprojekt Bestellungen\" eines, das dort läuft, mit seinem Ergebnis: in einem Datenbankjob oder einer "
         "Prozedur des Projekts über die Tabelle KUNDEN, auf dem ersten Kunden. Ändert es Dateien des Projekts, sagt "
         "das Thema es. Die Funktionen, die Datensätze schreiben, tun es dort in einer leeren Kopie der Bestellungen "
         "(KOPIE.DAT), nie in den Daten der Kunden.\n\n";
  out += "Siehe auch: [Die Funktionen von Lumo|LUMO_FUNKTIONEN]\n\n";
  for (const auto& [number, functions] : groups)
    for (const Function& f : functions) {
      const lumoref::FunctionRef& r = *f.ref;
      out += "= " + ContextOf("FN_", platform::Utf8ToCp1252(f.names[0])) + " " + Title(f.names) + "\n@keywords ";
      for (size_t i = 0; i < f.names.size(); ++i) out += (i ? "; " : "") + f.names[i];
      if (*r.keywords) out += "; " + std::string(r.keywords);
      out += "\n" + std::string(r.answer) + "\n\n! Aufruf\n\n";
      Block(out, r.call);
      // The other names of the call, whichever of its names the call shows.
      const std::string called = std::string(r.call).substr(0, std::string(r.call).find('('));
      std::string also;
      for (const std::string& n : f.names)
        if (n != called) also += (also.empty() ? "" : ", ") + n;
      if (f.names.size() > 1 && !also.empty()) out += "Gleichbedeutend: " + also + "\n\n";
      if (*r.errors) out += "! Laufzeitfehler\n\n" + std::string(r.errors) + "\n\n";
      // An example over the example table says so; one over the sample
      // follows it, with what it changes there.
      if (lumoref::OverExampleTable(r.example))
        out += "Das Beispiel läuft über die [Beispieltabelle KUNDEN|LUMO_BEISPIELTABELLE] und ihren Ordner, nicht "
               "über das Beispielprojekt.\n\n";
      Example(out, r.example, r.result);
      for (const auto& s : lumoref::kOnSample)
        if (std::string(s.name) == r.name) {
          const bool job = std::string(s.example).find('\n') != std::string::npos;
          out += std::string("! Im Beispielprojekt Bestellungen\n\n") +
                 (job ? "Ein Datenbankjob über die Tabelle KUNDEN des Beispielprojekts:\n\n"
                      : "Über die Tabelle KUNDEN des Beispielprojekts, auf dem ersten Kunden:\n\n");
          Block(out, s.example);
          out += job ? "Ausgabe:\n\n" : "Ergebnis:\n\n";
          Block(out, s.result);
          if (*s.writes) out += std::string(s.writes) + "\n\n";
        }
      // A result with decimals: the text line shows it so only with a format.
      if (!lumoref::DecimalsFormat(r.result).empty()) {
        out += "In einer Textzeile eines Datenbankjobs zeigt erst ein Format die Nachkommastellen; ohne Format "
               "erscheint die Zahl auf eine ganze Zahl gerundet (siehe [Aufbau eines Datenbankjobs|LUMO_AUFBAU]):\n\n";
        Block(out, lumoref::DecimalsLines(r.example, r.result));
        out += "Ausgabe:\n\n";
        Block(out, lumoref::DecimalsPrinted(r.result));
      }
      out += "Siehe auch: [Die Funktionen von Lumo|LUMO_FUNKTIONEN]\n\n";
    }
}

const char* TypeWord(char c) {
  switch (c) {
    case 'S': return "Text";
    case 'R': return "Zahl";
    case 'O': return "Objekt";
    default: return "Wert";
  }
}

// A parameter's name: its help text before the first " (".
std::string ParamName(const std::string& help) { return help.substr(0, help.find(" (")); }

void WriteCommands(std::string& out, std::string& fault) {
  const std::vector<shell::THostCommandLine> lines = shell::LoadHostCommandLines();
  if (lines.empty()) fault += "the program's command table is empty\n";
  std::vector<const shell::THostCommandLine*> sorted;
  for (const auto& l : lines) sorted.push_back(&l);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    return platform::Collate(a->german, b->german, true) < 0;
  });
  out += "= LUMO_BEFEHLE Befehle des Programms für Lumo\n@keywords Befehle; Programmbefehle; Host-Befehle\n";
  out += "Ein Programm eines Projekts ruft außer den Funktionen von Lumo die Befehle dieses Programms auf: es öffnet "
         "Formulare und Dialoge, zeigt Mitteilungen, bewegt sich durch die Datensätze des aktiven Datenfensters, "
         "druckt, spielt Medien und spricht über DDE mit anderen Programmen. Jeder Befehl hat einen deutschen und einen "
         "englischen Namen; beide bedeuten dasselbe. Ein Befehl, der ein Ergebnis liefert, steht in einem Ausdruck; "
         "die anderen stehen als Anweisung für sich.\n\n";
  out += "Ein Befehl nennt ein Formular, einen Bericht oder einen Datenbankjob des Projekts bei seinem vollständigen "
         "Namen: dem Namen seiner Tabelle im Projekt, einem Punkt und seinem Namen, wie ihn das Menü des Projekts "
         "zeigt (ein Leerzeichen dort ist im Namen ein \"_\"), etwa 'KUNDEN.Kunde_suchen' für das Formular "
         "\"Kunde suchen\" der Tabelle KUNDEN. Ein Programm eines Formulars findet so auch den vollständigen Namen "
         "seines Datenfensters (GibVollständigenNamen).\n\n";
  out += "Die Befehle, die den Datensatz, die Sicht oder die Markierungen ändern, wirken im aktiven Datenfenster. Wo "
         "ein Befehl ein Datenfenster braucht und keines aktiv ist, oder wo ein Name dem Projekt unbekannt ist, hält "
         "das Programm mit einem Fehler an; jedes Thema nennt unter \"Laufzeitfehler\" die seinen. Die Beispiele "
         "laufen im Beispielprojekt Bestellungen, im Datenfenster der Kunden auf dem ersten Kunden.\n\n";
  for (const auto* l : sorted)
    out += "- [" + Utf8(l->german) + " (" + Utf8(l->english) + ")|" + ContextOf("CMD_", l->english) + "]\n";
  out += "\nSiehe auch: [Die Sprache Lumo|LUMO_REFERENZ]\n\n";
  std::set<std::string> used;
  for (const auto* l : sorted) {
    const auto ref = std::find_if(std::begin(lumoref::kCommands), std::end(lumoref::kCommands),
                                  [&](const lumoref::CommandRef& c) { return l->english == c.name; });
    if (ref == std::end(lumoref::kCommands)) {
      fault += "no reference for the command " + l->english + "\n";
      continue;
    }
    used.insert(ref->name);
    const std::string german = Utf8(l->german), english = Utf8(l->english);
    std::vector<std::string> help;  // the description, then each parameter's
    std::string d = Utf8(l->description) + "|";
    for (size_t at = 0, bar; (bar = d.find('|', at)) != std::string::npos; at = bar + 1) help.push_back(d.substr(at, bar - at));
    out += "= " + ContextOf("CMD_", l->english) + " " + german + " (" + english + ")\n@keywords " + german;
    if (english != german) out += "; " + english;
    out += "\n" + help[0] + (help[0].empty() || help[0].back() == '.' ? "" : ".") + "\n\n! Aufruf\n\n";
    std::string call = german;
    if (!l->params.empty()) {
      call += "(";
      for (size_t i = 0; i < l->params.size(); ++i) {
        const std::string name = i + 1 < help.size() ? ParamName(help[i + 1]) : "Wert";
        const std::string p = name + ": " + TypeWord(l->params[i]);
        call += (i ? ", " : "") + (i < l->count ? p : "[" + p + "]");
      }
      call += ")";
    }
    Block(out, call);
    out += "Englisch: " + english + "\n\n";
    // The parameters whose help says more than their names.
    bool listed = false;
    for (size_t i = 0; i < l->params.size(); ++i)
      if (i + 1 < help.size() && ParamName(help[i + 1]) != help[i + 1]) {
        out += "- " + Literal(help[i + 1]) + "\n";
        listed = true;
      }
    if (listed) out += "\n";
    out += "! Ergebnis\n\n" + std::string(ref->answer) + "\n\n";
    out += "! Laufzeitfehler\n\n" + std::string(*ref->errors ? ref->errors : "Keine eigenen; die allgemeinen stehen unter [Die Funktionen von Lumo|LUMO_FUNKTIONEN].") + "\n\n";
    // A command without a result: its example's call answers nothing.
    Example(out, ref->example, *ref->result ? ref->result : "liefert nichts");
    out += "Siehe auch: [Befehle des Programms für Lumo|LUMO_BEFEHLE]\n\n";
  }
  for (const auto& c : lumoref::kCommands)
    if (!used.count(c.name)) fault += std::string("a command the program does not have: ") + c.name + "\n";
}

// A language topic's keywords: a statement written with its dot (".SOLVE")
// is a keyword as a job writes it and as a module does ("SOLVE").
std::string Keywords(const std::string& list) {
  std::string out;
  std::string rest = list + ";";
  for (size_t at = 0, semi; (semi = rest.find(';', at)) != std::string::npos; at = semi + 1) {
    const size_t from = rest.find_first_not_of(' ', at);
    if (from >= semi) continue;
    const std::string word = rest.substr(from, rest.find_last_not_of(' ', semi - 1) + 1 - from);
    out += (out.empty() ? "" : "; ") + word;
    if (word.size() > 1 && word[0] == '.') out += "; " + word.substr(1);
  }
  return out;
}

void WriteLanguage(std::string& out) {
  out += "= LUMO_REFERENZ Die Sprache Lumo\n@keywords Lumo; Sprache; Programme; Referenz\n";
  out += "Lumo ist die Sprache der Ausdrücke, Bedingungen, Datenbankjobs und Programme eines Projekts. Diese "
         "Referenz beschreibt, wie ein Programm aufgebaut ist, seine Anweisungen, die eingebauten Funktionen und die "
         "Befehle, mit denen ein Programm dieses Programm steuert. Jedes Thema hat ein Beispiel.\n\n";
  out += "! Sprache und Anweisungen\n";
  for (const auto& t : lumoref::kLanguage) out += "- [" + std::string(t.title) + "|" + t.context + "]\n";
  out += "\n! Funktionen und Befehle\n- [Die Funktionen von Lumo|LUMO_FUNKTIONEN]\n- [Befehle des Programms für "
         "Lumo|LUMO_BEFEHLE]\n\n";
  for (const auto& t : lumoref::kLanguage) {
    out += "= " + std::string(t.context) + " " + t.title + "\n@keywords " + Keywords(t.keywords) + "\n" + t.text + "\n\n";
    if (*t.module) {
      out += "! Beispiel: die Moduldatei lib\\RECHNEN.MOD\n\n";
      Block(out, t.module);
    }
    Example(out, t.example, t.result);
    out += "Siehe auch: [Die Sprache Lumo|LUMO_REFERENZ]\n\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumofuncs OUT.txt\n");
    return 2;
  }
  std::string fault, out = "# Written by lumofuncs from lumoref.h, the engine and the command table: do not edit.\n\n";
  WriteLanguage(out);
  const auto functions = Functions(fault);
  if (fault.empty()) WriteFunctions(out, functions);
  WriteCommands(out, fault);
  if (!fault.empty()) {
    std::fprintf(stderr, "lumofuncs: %s", fault.c_str());
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  return file ? 0 : 1;
}
