// The reference of Lumo in the program's help: what lumofuncs writes as the
// topics of the built-in functions, of the host commands and of the
// language's statements, and what the reference test runs.
//
// Each function of the language's function groups (the expression
// editor's, and those of tables, text files, serial ports and print
// attributes) has one entry, found by one of its names; its call names
// every parameter with its type, an optional one in square brackets (with
// its default after "="). The host
// commands take their names, parameters and descriptions from the program's
// own command table (the strings 52201 to 52293); an entry here adds what a
// command answers and an example. A language topic carries its text and an
// example.
//
// An example is one of two kinds:
//   - one line: an expression, evaluated for record 1 of the example table;
//     "result" is the value it answers, as the program shows it;
//   - several lines ("\n" between them): a database job, run over the
//     example table into a text file; "result" is that file's text with
//     "\n" between its lines.
// The example table KUNDEN has the fields NR (automatic number), NAME and
// ORT (texts of 20), UMSATZ (a real), NOTIZ (a memo) and BILD (a blob), and
// the records 1 "Meier", "Bonn", 1200.5, a note of the two lines "Erste
// Zeile" and "Zweite Zeile", and 2 "Schulz", "Köln", 80. Its folder is the
// current directory and holds the text file BRIEF.TXT ("Guten Tag" and a
// line end), the file ALT.TXT and a second table ARTIKEL.DAT (not open; a
// table function's example opens it as table 2, KUNDEN being table 1). A
// result "Laufzeitfehler N" says that the example stops with run error N.
// A number with decimals shows so in a job's text line only with a format
// (DecimalsFormat), which the function's topic names.
// A host command's example runs in the program over the sample project
// "Bestellungen", as a program of the project calls it: with the customers'
// form (KUNDEN.Kunden) in the active data window on customer 1. A command
// names an element of the project by its complete name, the name of its
// table in the project, a dot and the element's name ('KUNDEN.Kunde_suchen');
// its result is "" when it answers nothing.
//
// What always holds:
//   1. Every function the engine describes in those groups has exactly one
//      entry; its call has as many parameters as the engine counts
//      (tests/lumoref_test.cpp checks it). Every other name of the
//      language's name table is a keyword of a language topic.
//   2. Every host command of the command table has exactly one entry.
//   3. The texts are UTF-8 and free of the help compiler's markup, except
//      in a language topic's text, which is help source as it stands.
#pragma once

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

namespace lumoref {

// A function's entry in kFunctions, built by aggregate initialization from string literals, so
// every field points at static text and the struct owns nothing. Entries give six values and leave
// keywords at its default. Only the two full-text entries, ScanRecs and ScanRec, set keywords, to
// "Fields". The example is read together with result. OverExampleTable decides from example
// whether it needs the example table or its folder. For a result with a decimal comma, such as
// Abs's "7,5", DecimalsFormat, DecimalsLines and DecimalsPrinted turn example and result into a
// job line and its printed text.
struct FunctionRef {
  // The same text can name entries in different arrays. "EndProg" is both a function here and a
  // host command in kCommands, and the two entries describe different behaviour. kOnSample refers
  // back to an entry by this exact string, for example "FSum", so renaming an entry here also
  // means renaming its sample entry.
  const char* name;     // one of the function's names
  // The whole call as the topic shows it. A function without parameters is written as its bare
  // name ("NextDir", "FileNo", "Today"), with no empty parentheses. Optional parameters may have
  // no default, as "[Tausender: Text]" in Str. A type may be a kind of argument rather than a
  // value type: Variable, Feld, Memofeld, Blobfeld, Tabelle, Fields or beliebig say what must be
  // passed. So "High(Dimension: Zahl, Array: Variable)" counts two parameters, and its second
  // needs a declared array.
  const char* call;     // Name(Parameter: Typ, [Parameter: Typ = Vorgabe], ...)
  // German prose printed as the topic's description. It states the answer, side effects and edge
  // values. TimeStr answers an empty text from 1440 minutes on and for negatives. Asc answers 0
  // for an empty text. Close answers 18 for a number under which no file is open. Where the answer
  // depends on a setting of the program, such as the date or time format or the decimal separator,
  // the text names the setting instead of fixing a value, and the example's result shows the
  // setting the examples use.
  const char* answer;   // what it answers and does
  // The function's own run errors, usually a number followed by the German message in quotes ("43
  // \"Real-Überlauf\""). Some give only the number ("99, wenn ..."), others prose when the error
  // comes from the table or the operating system. Failures that a function reports through its
  // answer instead of stopping belong in answer, not here. MakeDir's 1 and 2 and Close's 18 are
  // such answers, which is why those entries keep this field empty.
  const char* errors;   // its run errors, "" when it has none of its own
  // The expression or job the topic shows. An expression may chain several calls with ';', and the
  // last one gives the value, as in "Note('Gruß'); Note". Apostrophes delimit texts, and
  // OverExampleTable relies on that to ignore words inside them. A job starts with its kind and
  // section lines (".REPORT\n.PROLOG"), and only its text lines reach the output file. Statement
  // lines like ".LET" or ".SOLVE" contribute nothing to result.
  const char* example;  // an expression, or a job's lines
  // Written as the program shows it: with a decimal comma ("2,68" for Round(2.675, 2)) and without
  // quotes around a text. A trailing "+ '|'" in several examples (GetEnv, NetId, TestKeys,
  // ParamStr) makes an empty answer visible, so "GetEnv('GIBT_ES_NICHT') + '|'" answers "|". For a
  // job, each output line is followed by "\n" except the last: NextRec's loop over two records
  // gives two lines joined by one "\n".
  const char* result;   // what the example answers or writes
  // Each word becomes an index word of this function's topic, next to its name. "Fields" is the
  // construct that ScanRecs and ScanRec take as their fourth argument, so it has no entry of its
  // own and is explained through theirs. An entry that passes nothing keeps "" and adds no word.
  // Header invariant 1 counts these words as keywords of the language, so a name of the name table
  // may be covered here instead of in a language topic.
  const char* keywords = "";  // further words of the language the topic explains, ";" between them
};

// A host command's entry in kCommands. It has no call field, because the command's German call
// name, parameters and description come from the program's command table; name is the English key
// that joins the two. The example therefore calls the German name. The entry "Run" shows
// "Drucken('KUNDEN.Kundenliste', 2)", and "Cancel" shows "Abbruch". Unlike FunctionRef and
// LanguageTopic, no field has a default, so every aggregate must give all five.
struct CommandRef {
  // Matched against the English names of the command table. It can equal a function name in
  // kFunctions, as with "EndProg". The command ends the program, while the function of the same
  // name does nothing and answers 0, so the two entries must not be merged.
  const char* name;     // the English name of the command table
  // German prose. A command that answers nothing says "liefert nichts", which goes with an empty
  // result. Numeric answers are listed with their meanings. ExecDialog answers the number of the
  // button that closed the dialog (1 OK, 2 Abbrechen), or -1 when a dialog already runs. Message
  // answers -1 for button numbers it does not support. Several entries also state what a later
  // command can read, such as the chosen file in T-Eingabe for ChooseFile.
  const char* answer;   // what it does and answers
  // The German message and run-error number with which the command stops the calling program.
  // Commands that need an active data window share one identical sentence naming error 1003.
  // Commands that take an element's complete name share one naming error 1004, which also explains
  // how that name is formed. ReplaceFields shows a middle case: a faulty expression opens the
  // error dialog, but the program continues. PrintDocument names error 1002 when no report is
  // loaded.
  const char* errors;   // how it stops a program, "" when it never does
  // Mostly a single German call, run as a program of the sample project runs it. A multi-line
  // value is a job: FindDataWnd's entry declares an OBJECT variable and calls a command on it with
  // a dot. Calls nest so that each example stands alone. DdeExecute, DdePoke, DdeTerminate and
  // DdeRequest open their own connection with DdeÖffnen inside the call, and PrintDocument loads
  // its report with ReportÖffnen first.
  const char* example;  // a call, or a job's lines, over the sample project
  // An empty string means the example answers nothing, which is not the same as answering an empty
  // text; "0" or "1" are numeric answers. For FindDataWnd's job it is the printed line, which
  // shows the NAME field after the found window moves to record 3. Results that depend on a user's
  // button, as in ExecDialog or Input, assume OK was chosen: "1", not the 2 or 0 that Abbrechen
  // gives.
  const char* result;   // what the example answers or writes; "" nothing
};

// A topic about the language itself, in kLanguage. Its text is raw help source, and every shown
// example is a database job starting with ".REPORT" whose output is result. Topics link to each
// other through context. LUMO_AUFBAU's text contains "[Abschnitte, Tabellen und Schriften im
// Datenbankjob|LUMO_TABELLEN]": a title, '|', then another entry's context. Renaming a context
// therefore needs the same change in every text that links to it, including function answers.
struct LanguageTopic {
  // The topic's help context identifier. Every shown one starts with "LUMO_". Other texts refer to
  // it after '|' inside square brackets, so it must stay unique among the topics.
  const char* context;
  // The topic's heading, which also appears in links to it. The text before '|' in "[Eigene
  // Programme und Datenbankjobs ausführen|LUMO_EIGENE]" repeats the title of the entry
  // LUMO_EIGENE, so a changed title also means changing those links' visible text.
  const char* title;
  // Statements appear with their leading dot (".REPORT", ".IF") and in every spelling the language
  // accepts, German and English, with and without ß (".FUSS" and ".FUß"). Names of functions that
  // have no entry in kFunctions, such as Sum, Exists or NLoop, are listed here instead. By header
  // invariant 1, a new name of the language needs a place either here or in kFunctions.
  const char* keywords;  // separated by ";"
  // In the shown texts, a line starting with "! " is a heading, "- " starts a list item, "\n\n"
  // separates paragraphs, and a leading tab sets off a code line (".SOLVE Compile('KUNDEN.MOD')"
  // in LUMO_EIGENE). Square brackets with '|' are links. Because the text is help source as it
  // stands, these marks must be kept. This is the one field that header rule 3 lets carry markup.
  const char* text;      // help source: paragraphs, lists, headings
  // Always a job here, starting with ".REPORT", and it runs over the example table like a
  // function's job. Lines beginning with ".." are comments and print nothing, so LUMO_AUFBAU's "..
  // Eine Liste der Kunden" leaves no line in result. A statement inside a loop or condition, such
  // as ".LET n = n + 1" in LUMO_SCHLEIFEN, also prints nothing; only the text lines it repeats do.
  const char* example;   // a database job's lines
  // The job's output, with "\n" between lines, and empty lines count. LUMO_LINIEN's result starts
  // with "\n" because the line holding only $(HL) writes no text into the file. For x = 7.25, the
  // line "$(x) $(x:6:2) $(Str(x, 1, 2))" gives "7   7,25 7,25". That is the unformatted 7, a
  // space, "  7,25" padded to six places, a space, and Str's unpadded text.
  const char* result;    // its output
  // The text of that module file, with "\n" between lines. Three topics set it (LUMO_MODULE,
  // LUMO_EXECMACRO and LUMO_EIGENE); the others keep "". The job names the module "rechnen" with
  // USES, or lib\\RECHNEN in ExecMacro. Worked trace for LUMO_EXECMACRO: Netto divides by 1.19, so
  // Netto(119) gives 100. Note stores Str's text of it, and ExecMacro itself answers 0, so the
  // line prints "0 100".
  const char* module = "";  // a program module the job uses: lib\\RECHNEN.MOD of the job's folder, compiled
};

// An example of a function over the sample project "Bestellungen", for a
// function whose own example needs the example table or its folder and
// which a user of the sample tries there: it runs as a program of the
// sample runs it, over the customers' table KUNDEN on customer 1 (one line
// an expression, several a database job), and answers result. writes says
// what it changes in the sample's files; "" when it changes nothing there.
struct SampleRef {
  // The key back into kFunctions: every name in kOnSample is the name of an entry there (FSum,
  // ReadMemo, TAppend, MarkTable, ...). A function's topic can therefore carry both its
  // example-table example and this one. The function stays the same, but the sample's own field
  // names are used. FSum reads KUNDEN.KundenNr instead of KUNDEN.UMSATZ and answers 1 for customer
  // 1.
  const char* name;     // the function's entry in kFunctions
  // Written against the sample's data, not the example table, so it uses other names and files.
  // The memo field is Bemerkung, the blob field Foto, and BRIEF.TXT is the sample's three-line
  // letter. Examples that change something either restore it or work on a copy. TAppend copies the
  // letter, appends to the copy and deletes it. SetField, WriteRec, DelRec and ClearDat first
  // create KOPIE.DAT with NewTable, so a second run starts from an empty table again.
  const char* example;  // an expression, or a job's lines
  // Same conventions as FunctionRef::result. Values differ from the example table's because the
  // data differ. In file sizes a line end counts two bytes, as in the example table: "Guten Tag"
  // (9) plus a line end gives BRIEF.TXT's 11 there. Worked: the sample letter has 69 bytes, and
  // appending "Ihr Versand" (11 characters) and a line end gives 69 + 11 + 2 = 82, the "69 82" of
  // TAppend. ReadMemo's 82 is the 41-character Bemerkung appended to itself.
  const char* result;
  // A German sentence that tells the user what the example leaves changed in the sample's files.
  // Seven entries set it: ReadMemo, LinkBlob, SetField, WriteRec, DelRec, ClearDat and NewTable.
  // TAppend keeps "" because it deletes its copy again, and so do examples that only read, such as
  // Reset, BlobSize or MarkTable's count of marks. An entry that gives only three values gets ""
  // here by default.
  const char* writes = "";
};

// Whether an example needs the example table or its folder: it names the
// table KUNDEN, one of its fields, the table ARTIKEL or a file of the
// folder ('BRIEF.TXT'), or counts the tables open (which the program over
// the sample opens more of). Such a function's topic says so.
inline bool OverExampleTable(std::string_view example) {
  // Whole words, compared case-sensitively and only outside apostrophes. NAME matches only the
  // token NAME, not NAMEN and not the sample's Name. MaxFile and NHandles are listed because their
  // answer counts open tables: 1 over the example table, but more in the program over the sample.
  // An example calling them therefore needs the example table, just as one naming a field does.
  static constexpr std::string_view kWords[] = {"KUNDEN", "ARTIKEL", "NAME", "ORT", "UMSATZ", "NOTIZ",
                                                "BILD", "MaxFile", "NHandles"};
  // Substrings that include the opening apostrophe, so they match a file name written as a text.
  // "'BRIEF." without an extension also catches FirstDir's mask 'BRIEF.*'. 'ALT.TXT' matches
  // DelFile's and Rename's examples. Files an example creates itself, such as 'KOPIE.TXT' or
  // 'NEU.TXT', are not listed, so on their own they do not tie an example to the folder.
  static constexpr std::string_view kFiles[] = {"'BRIEF.", "'ALT.TXT'", "'ARTIKEL.DAT'"};
  // Checked first, on the raw text, because the word scan below skips everything between
  // apostrophes, where these file names always stand. Worked: "GetSize('BRIEF.TXT')" returns true
  // here without any tokenizing, and "CopyFile('BRIEF.TXT', 'KOPIE.TXT') + GetSize('KOPIE.TXT')"
  // does as well, on its first text.
  for (std::string_view f : kFiles)
    if (example.find(f) != std::string_view::npos) return true;
  // A word is a run of letters, digits and '_'. The cast keeps bytes above 127 from reaching
  // std::isalnum as negative values, which would be undefined. In the default "C" locale such
  // bytes, like the two bytes of a UTF-8 'ü', are not alphanumeric and so split words. Dots,
  // parentheses and operators are separators: "KUNDEN.UMSATZ" yields the words KUNDEN and UMSATZ,
  // and "2026" is a word of digits that no list entry matches.
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // True between an opening and a closing apostrophe. Only apostrophes switch it; double quotes do
  // not, so a word inside "..." is still checked. An unmatched apostrophe keeps the rest of the
  // text quoted and so ignored. Since the file names were already checked, this can only turn a
  // true answer into false, never the reverse.
  bool quoted = false;
  // There is no increment in the loop header because each branch advances i itself, either by one
  // separator byte or by a whole word. Every pass moves forward, so the loop ends at size(). An
  // empty example skips the loop and answers false.
  for (size_t i = 0; i < example.size();) {
    // Separators and apostrophes are consumed one byte at a time. Because an apostrophe also
    // counts as a separator, 'ORT' splits into the quote, the word ORT and the quote.
    if (example[i] == '\'' || !word(example[i])) {
      // XOR flips the state on an apostrophe and leaves it unchanged for any other separator.
      // Worked on "Upper('ORT') + ORT": the first apostrophe sets quoted, so ORT is skipped. The
      // second clears it, and the later ORT outside the text returns true.
      quoted ^= example[i] == '\'';
      // Advance exactly one byte. A multibyte UTF-8 separator, such as the 'ä' in a text, takes
      // one pass per byte, and none of them changes the quote state.
      ++i;
      // The next pass starts at the new position with the quote state already updated, so the word
      // test below never sees a separator.
      continue;
    }
    // end moves to just past the word, so [i, end) is the whole token. It is at least one byte
    // long, because example[i] passed the word test above.
    size_t end = i;
    while (end < example.size() && word(example[end])) ++end;
    // Words inside a text are skipped: "Upper('ORT')" answers false while "Upper(ORT)" answers
    // true. A word must match a list entry exactly, because substr(i, end - i) is the whole token.
    // Prefixes and longer names never match, so GenIndex's 'NAMEN' would not count even outside
    // the quotes.
    if (!quoted)
      for (std::string_view w : kWords)
        if (example.substr(i, end - i) == w) return true;
    // The whole word is skipped whether it was quoted or tested, so no word is re-examined from
    // its middle. "UMSATZ2" is tested once, as a whole, and does not match UMSATZ.
    i = end;
  }
  // Reached when neither a file name nor a listed word occurs. "Day(24.12.2026)", "Abs(-7.5)" and
  // "CloseDb(99)" answer false, so their examples need neither the table nor its folder. "FileNo"
  // answers false too, although it also reads the open tables, because it is not in kWords.
  return false;
}

// The format that shows an example's result as the reference states it in a
// job's text line (":3:1" for "7,5"): as many places as the result has
// characters and its decimals; "" for a result that is no number with
// decimals, which a text line shows as it stands.
inline std::string DecimalsFormat(std::string_view result) {
  // The decimal comma separates the whole part from the decimals in the results. '.' appears in
  // results only inside texts (StrAdd's "13.75") or as a thousands separator (Str's "**1.234,50"),
  // and both of those are rejected below.
  const size_t comma = result.find(',');
  // Rejects anything that is not a single number with decimals. That covers a text with no comma,
  // a comma in first place (",5") or last place ("7,"), any character other than '-', digits and
  // ',', or a second comma. Worked: "13.75" fails on '.', "**1.234,50" on '*', and "-7" and "2026"
  // have no comma. Each of these answers "", which leaves the text line without a format.
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == result.size() ||
      result.find_first_not_of("-0123456789,") != std::string_view::npos || result.rfind(',') != comma)
    return "";
  // The width is the whole result's length, sign included, and the places are the characters after
  // the comma, so the formatted post reproduces the result exactly with no padding. Worked: "7,5"
  // gives ":3:1", "-7,5" gives ":4:1", "3,1416" gives ":6:4" and "1200,5" gives ":6:1".
  return ":" + std::to_string(result.size()) + ":" + std::to_string(result.size() - comma - 1);
}

// What a text line shows of such a result without a format: the whole
// number, rounded away from zero ("8" for "7,5").
inline std::string WholeShown(std::string_view result) {
  // A copy of the result, because std::stod needs a std::string, and the comma has to be replaced
  // before parsing.
  std::string value(result);
  // Turns the decimal comma into the '.' that std::stod parses in the default "C" locale: "7,5"
  // becomes "7.5". This is meant for a result that DecimalsFormat accepts, since std::stod throws
  // std::invalid_argument on a text that does not start with a number.
  for (char& c : value)
    if (c == ',') c = '.';
  // std::lround rounds halves away from zero, which matches what a text line without a format
  // shows. Worked: "7,5" gives 8, "-7,5" gives -8, "0,25" gives 0 and "2,68" gives 3.
  // std::to_string writes the long with a '-' only when it is negative.
  return std::to_string(std::lround(std::stod(value)));
}

// The lines of a job that show an expression's result with decimals, with
// its format and without, and what they print: ".LET x = Abs(-7.5)" and
// "$(x:3:1) $(x)" print "7,5 8".
inline std::string DecimalsLines(std::string_view example, std::string_view result) {
  // Produces only two lines, without .REPORT or .PROLOG. The first is the assignment, which keeps
  // the example expression unchanged. The second is a text line that prints x twice with a space
  // between, first with DecimalsFormat's format and then bare. For a result that DecimalsFormat
  // rejects, the format is empty and both posts print alike. Worked: ("Round(2.675, 2)", "2,68")
  // gives ".LET x = Round(2.675, 2)\n$(x:4:2) $(x)".
  return ".LET x = " + std::string(example) + "\n$(x" + DecimalsFormat(result) + ") $(x)";
}
// The text that DecimalsLines' second line prints for the same result, formatted part first:
// "2,68" gives "2,68 3" and "7,5" gives "7,5 8". Both functions must get the same result string
// for the pair to match, because the format and the rounded value are both derived from it.
inline std::string DecimalsPrinted(std::string_view result) { return std::string(result) + " " + WholeShown(result); }

// The function entries, grouped under section comments by the kind of their arguments. Worked
// trace for Abs: its example is "Abs(-7.5)" and its result "7,5". OverExampleTable finds no file
// and no listed word, so the example needs no table. The result has a decimal comma, so
// DecimalsFormat gives ":3:1" and DecimalsPrinted "7,5 8". An example that stops gives
// "Laufzeitfehler N": CloseDb(99) stops with 88, while Close(2) just answers 18.
inline constexpr FunctionRef kFunctions[] = {
    // ---- Datumsangaben -------------------------------------------------
    {"Day", "Day(Datum: Datum)", "Liefert den Tag des Monats (1 bis 31) eines Datums.", "", "Day(24.12.2026)",
     "24"},
    {"Month", "Month(Datum: Datum)", "Liefert den Monat (1 bis 12) eines Datums.", "", "Month(24.12.2026)", "12"},
    {"Year", "Year(Datum: Datum)", "Liefert das Jahr eines Datums.", "", "Year(24.12.2026)", "2026"},
    {"TimeStr", "TimeStr(Minuten: Zahl)",
     "Liefert eine Uhrzeit, gegeben in Minuten seit Mitternacht, als Text im eingestellten Zeitformat. Angefangene "
     "Minuten zählen nicht; ab 24 Stunden (1440) und für negative Werte ist der Text leer.",
     "", "TimeStr(750)", "12:30"},
    {"DateStr", "DateStr(Datum: Datum)",
     "Liefert ein Datum als Text im eingestellten Datumsformat; ohne Datum (0) ist der Text leer.", "",
     "DateStr(1.1.2000)", "01.01.2000"},
    {"DayOfWeek", "DayOfWeek(Datum: Datum)",
     "Liefert den Namen des Wochentags eines Datums als Text (keine Zahl); ohne Datum ist der Text leer.", "",
     "DayOfWeek(1.1.2000)", "Samstag"},
    {"Week", "Week(Datum: Datum)", "Liefert die Kalenderwoche eines Datums.", "", "Week(10.1.2000)", "2"},
    // ---- Texte ---------------------------------------------------------
    {"Soundex", "Soundex(Text: Text)",
     "Liefert den phonetischen Code eines Textes: den ersten Buchstaben und höchstens drei Ziffern für die "
     "folgenden Mitlaute. Gleich klingende Namen haben oft denselben Code.",
     "", "Soundex('Pfeiffer')", "P116"},
    {"Upper", "Upper(Text: Text)", "Liefert den Text in Großbuchstaben; Umlaute werden mit umgewandelt.", "",
     "Upper('Müller')", "MÜLLER"},
    {"Lower", "Lower(Text: Text)", "Liefert den Text in Kleinbuchstaben; Umlaute werden mit umgewandelt.", "",
     "Lower('ÄRGER')", "ärger"},
    {"Length", "Length(Text: Text)", "Liefert die Anzahl der Zeichen eines Textes.", "", "Length('Bonn')", "4"},
    {"Swap", "Swap(Text: Text)",
     "Liefert den Teil nach dem ersten Zeichen ^, dann ^, dann den Teil davor. Ohne ^ bleibt der Text, wie er ist.",
     "", "Swap('Meier^Hans')", "Hans^Meier"},
    {"LTrim", "LTrim(Text: Text)", "Liefert den Text ohne führende Leerzeichen.", "", "LTrim('   Bonn') + '|'",
     "Bonn|"},
    {"RTrim", "RTrim(Text: Text)", "Liefert den Text ohne nachfolgende Leerzeichen.", "", "RTrim('Bonn   ') + '|'",
     "Bonn|"},
    {"TestLn", "TestLn(Text: Text)",
     "Liefert den Text ohne Leerzeichen an beiden Enden und hängt ein Zeilenende (CR LF) an, wenn etwas übrig "
     "bleibt; ein leerer Text bleibt leer.",
     "", "Length(TestLn('  Bonn  '))", "6"},
    {"Asc", "Asc(Text: Text)", "Liefert den Zeichencode des ersten Zeichens; 0 für einen leeren Text.", "",
     "Asc('A')", "65"},
    {"OemToAnsi", "OemToAnsi(Text: Text)",
     "Wandelt einen Text vom OEM-Zeichensatz (DOS) in den ANSI-Zeichensatz (Windows).", "",
     "OemToAnsi(AnsiToOem('Größe'))", "Größe"},
    {"AnsiToOem", "AnsiToOem(Text: Text)",
     "Wandelt einen Text vom ANSI-Zeichensatz (Windows) in den OEM-Zeichensatz (DOS), etwa für eine Textdatei, die "
     "ein DOS-Programm liest.",
     "", "Asc(AnsiToOem('ä'))", "132"},
    {"Val", "Val(Ausdruck: Text)",
     "Übersetzt den Text als Ausdruck und liefert seinen Wert als Zahl; 0 für einen leeren Text oder einen Ausdruck, "
     "der sich nicht übersetzen lässt.",
     "", "Val('3 * 4 + 1')", "13"},
    {"ValStr", "ValStr(Ausdruck: Text)",
     "Wie Val, liefert aber den Wert mit seinem eigenen Typ (Text oder Zahl); leer für einen leeren Text oder einen "
     "Ausdruck, der sich nicht übersetzen lässt.",
     "", "ValStr('Upper(' + Chr(39) + 'ja' + Chr(39) + ')')", "JA"},
    {"GetEnv", "GetEnv(Name: Text)",
     "Liefert den Wert einer Umgebungsvariablen; leer, wenn es sie nicht gibt.", "",
     "GetEnv('GIBT_ES_NICHT') + '|'", "|"},
    {"IsFile", "IsFile(Datei: Text)", "Liefert 1, wenn es die Datei gibt, sonst 0.", "", "IsFile('BRIEF.TXT')",
     "1"},
    {"GetSize", "GetSize(Datei: Text)",
     "Liefert die Größe der Datei in Bytes (für \"RAMTEXT\" die des Textpuffers); -1, wenn sie sich nicht öffnen "
     "lässt.",
     "", "GetSize('BRIEF.TXT')", "11"},
    {"DelFile", "DelFile(Datei: Text)",
     "Löscht die Datei. Liefert 0, wenn sie gelöscht ist, sonst den Fehlercode des Betriebssystems.", "",
     "DelFile('ALT.TXT') + IsFile('ALT.TXT')", "0"},
    {"MakeDir", "MakeDir(Verzeichnis: Text)",
     "Legt ein Verzeichnis an. Liefert 0, wenn es angelegt ist, 1, wenn der Zugriff verweigert wird, 2 bei einem "
     "anderen Fehler (etwa, wenn es das Verzeichnis schon gibt).",
     "", "MakeDir('ARCHIV')", "0"},
    {"ChDir", "ChDir(Verzeichnis: Text)",
     "Macht das Verzeichnis zum aktuellen Verzeichnis. Liefert 0, 1 oder 2 wie MakeDir.", "", "ChDir('FEHLT')",
     "2"},
    {"RemDir", "RemDir(Verzeichnis: Text)",
     "Entfernt ein leeres Verzeichnis. Liefert 0, 1 oder 2 wie MakeDir.", "",
     "MakeDir('LEER') + RemDir('LEER')", "0"},
    {"SetPara", "SetPara(Punktbefehl: Text)",
     "Gibt den Text als Punktbefehl an den laufenden Datenbankjob, etwa \"PL 72\" für die Seitenlänge; liefert 0.",
     "", "SetPara('PL 72')", "0"},
    {"GetPara", "GetPara(Punktbefehl: Text)",
     "Liefert die aktuelle Einstellung eines Punktbefehls des Datenbankjobs, gegeben durch seine zwei Buchstaben.",
     "", ".REPORT\n.PROLOG\n.PL 60\nSeitenlänge $(GetPara('PL'))", "Seitenlänge 60"},
    {"Compile", "Compile(Modul: Text)",
     "Übersetzt die Programmdatei (das Modul) dieses Namens. Liefert 0, wenn sie übersetzt ist, sonst einen "
     "Fehlercode, etwa 3, wenn es die Datei nicht gibt.",
     "", "Compile('FEHLT.MOD')", "3"},
    {"TestKeys", "TestKeys(Tasten: Text)",
     "Nimmt eine Tastenmeldung aus der Warteschlange des Programms. Ist die Taste eine der angegebenen (oder der "
     "Text leer), liefert die Funktion das Zeichen der Taste, solange sie gedrückt ist; eine andere Taste wird wie "
     "gewöhnlich bearbeitet und das Ergebnis ist leer. Ohne Tastendruck ist das Ergebnis leer.",
     "", "TestKeys('') + '|'", "|"},
    {"InitFont", "InitFont(Schrift: Text)",
     "Legt eine Schrift des Datenbankjobs fest und setzt sie als Druckschrift. Die Beschreibung ist Kennung=Name,Größe,Stil "
     "(n normal, b fett), etwa \"t1=Arial,12,b\"; mit der Kennung wählt der Job die Schrift wieder. Liefert 0, wenn "
     "die Schrift gesetzt ist, sonst einen Fehlercode.",
     "", "InitFont('t1=Arial,12,b')", "0"},
    {"CgiGetParam", "CgiGetParam(Name: Text)",
     "Liefert den Wert eines Parameters der CGI-Anfrage, unter der das Programm als CGI-Programm läuft; leer, wenn "
     "es ihn nicht gibt.",
     "", "CgiGetParam('name') + '|'", "|"},
    {"CgiWrite", "CgiWrite(Text: Text)",
     "Schreibt den Text in die Ausgabe des CGI-Programms. Liefert 0, wenn er geschrieben ist, 1, wenn der Zugriff "
     "verweigert wird, 2 bei einem anderen Fehler.",
     "", "CgiWrite('')", "0"},
    {"CgiWriteLn", "CgiWriteLn(Text: Text)", "Wie CgiWrite, gefolgt von einem Zeilenende.", "",
     "CgiWriteLn('')", "0"},
    {"CgiWriteHtm", "CgiWriteHtm(Text: Text)",
     "Wie CgiWrite; jedes Zeichen wird dabei in seine HTML-Form gewandelt (etwa < in &lt;).", "",
     "CgiWriteHtm('')", "0"},
    // ---- Zahlen --------------------------------------------------------
    {"Abs", "Abs(Zahl: Zahl)", "Liefert den Betrag einer Zahl.", "", "Abs(-7.5)", "7,5"},
    {"Frac", "Frac(Zahl: Zahl)", "Liefert den Nachkommaanteil einer Zahl.", "", "Frac(7.25)", "0,25"},
    {"Int", "Int(Zahl: Zahl)", "Liefert den ganzzahligen Anteil einer Zahl (zur Null hin abgeschnitten).", "",
     "Int(-7.8)", "-7"},
    {"Random", "Random(n: Zahl)", "Liefert eine ganze Zufallszahl von 0 bis n - 1.", "", "Int(Random(6) / 6)", "0"},
    {"Sin", "Sin(Winkel: Zahl)", "Liefert den Sinus eines Winkels im Bogenmaß.", "", "Round(Sin(1.5708), 3)", "1"},
    {"Cos", "Cos(Winkel: Zahl)", "Liefert den Kosinus eines Winkels im Bogenmaß.", "", "Cos(0)", "1"},
    {"Arctan", "Arctan(Zahl: Zahl)", "Liefert den Arkustangens im Bogenmaß.", "", "Round(Arctan(1) * 4, 4)",
     "3,1416"},
    {"Log", "Log(Zahl: Zahl)", "Liefert den natürlichen Logarithmus einer Zahl.",
     "43 \"Real-Überlauf\", wenn die Zahl 0 oder kleiner ist (das Ergebnis ist dann 0).", "Round(Log(100), 4)",
     "4,6052"},
    {"Exp", "Exp(Zahl: Zahl)", "Liefert e hoch die Zahl.",
     "43 \"Real-Überlauf\" für eine Zahl größer als 70 oder kleiner als -70 (das Ergebnis ist dann 0).",
     "Round(Exp(1), 4)", "2,7183"},
    {"Sqrt", "Sqrt(Zahl: Zahl)", "Liefert die Quadratwurzel einer Zahl.",
     "43 \"Real-Überlauf\" für eine negative Zahl (das Ergebnis ist dann 0).", "Sqrt(2.25)", "1,5"},
    {"Chr", "Chr(Code: Zahl)", "Liefert das Zeichen mit dem angegebenen Code (0 bis 255) als Text.", "", "Chr(65)",
     "A"},
    {"DigitStr", "DigitStr(Zahl: Zahl)",
     "Liefert die Ziffern des ganzzahligen Anteils als deutsche Zahlwörter, verbunden durch *, etwa für Schecks.",
     "", "DigitStr(105)", "eins*null*fünf"},
    {"DiskFree", "DiskFree(Laufwerk: Zahl)",
     "Liefert den freien Platz eines Laufwerks in Bytes; 0 ist das aktuelle Laufwerk.", "", ".REPORT\n.PROLOG\n?DiskFree(0) > 0/Es ist Platz frei.",
     "Es ist Platz frei."},
    {"GetDir", "GetDir(Laufwerk: Zahl)",
     "Liefert das aktuelle Verzeichnis eines Laufwerks (0 ist das aktuelle Laufwerk); leer bei einem Fehler.", "",
     ".REPORT\n.PROLOG\n?GetDir(0) <> ''/Das Verzeichnis ist bekannt.", "Das Verzeichnis ist bekannt."},
    {"GetDrive", "GetDrive(Laufwerk: Zahl)",
     "Liefert den Typ eines Laufwerks (0 für A:, 1 für B:, ...): 0 unbekannt, sonst die Art des Laufwerks.", "",
     "GetDrive(25)", "0"},
    {"Pause", "Pause(Hundertstel: Zahl)",
     "Wartet die angegebene Zeit in Hundertstelsekunden; das Programm bleibt dabei bedienbar. Liefert 1.", "",
     "Pause(1)", "1"},
    {"DirtyChk", "DirtyChk(Schalter: Zahl)",
     "Schaltet die Prüfung, ob andere die Tabellen geändert haben, ein (nicht 0) oder aus (0). Liefert 1.", "",
     "DirtyChk(1)", "1"},
    {"DelMemo", "DelMemo(Schalter: Zahl)",
     "Schaltet das Löschen der Memos mit ihren Datensätzen ein (1) oder aus (0). Liefert 1.", "", "DelMemo(1)",
     "1"},
    {"ParamStr", "ParamStr(n: Zahl)",
     "Liefert den n-ten Parameter der Kommandozeile, mit der das Programm gestartet wurde; leer, wenn es ihn nicht "
     "gibt.",
     "", "ParamStr(99) + '|'", "|"},
    // ---- Zwei Texte ----------------------------------------------------
    {"Pos", "Pos(Gesucht: Text, Text: Text)",
     "Liefert die Stelle, an der der gesuchte Text im zweiten Text zuerst vorkommt; 0, wenn er nicht vorkommt.", "",
     "Pos('nn', 'Bonn')", "3"},
    {"Scan", "Scan(Gesucht: Text, Text: Text)", "Zählt, wie oft der gesuchte Text im zweiten Text vorkommt.", "",
     "Scan('a', 'Banane')", "2"},
    {"StrComp", "StrComp(Text1: Text, Text2: Text)",
     "Liefert die Ähnlichkeit zweier Texte als Zahl von 0 (nichts gemeinsam) bis 1 (gleich). Groß- und "
     "Kleinschreibung zählen mit.",
     "", "StrComp('Meier', 'Meyer')", "0,8"},
    {"StrAdd", "StrAdd(Zahl1: Text, Zahl2: Text)",
     "Addiert zwei Zahlentexte Ziffer für Ziffer (bis zu 40 Stellen, ohne Vorzeichen). Beide müssen gleich viele "
     "Nachkommastellen haben.",
     "", "StrAdd('12.50', '1.25')", "13.75"},
    {"SubPath", "SubPath(Pfad: Text, Anfang: Text)",
     "Liefert den Pfad ohne den angegebenen Anfang, wenn er damit beginnt, sonst den Pfad unverändert.", "",
     "SubPath('C:\\DATEN\\KUNDEN.DAT', 'C:\\DATEN\\')", "KUNDEN.DAT"},
    {"Rename", "Rename(Alt: Text, Neu: Text)",
     "Benennt eine Datei um. Liefert 1, wenn sie umbenannt ist, sonst 0.", "",
     "Rename('ALT.TXT', 'NEU.TXT')", "1"},
    {"CopyFile", "CopyFile(Quelle: Text, Ziel: Text)",
     "Kopiert eine Datei; \"RAMTEXT\" bezeichnet den Textpuffer. Liefert 0, wenn sie kopiert ist, sonst einen "
     "Fehlercode.",
     "", "CopyFile('BRIEF.TXT', 'KOPIE.TXT') + GetSize('KOPIE.TXT')", "11"},
    {"FirstDir", "FirstDir(Maske: Text, Attribute: Text)",
     "Sucht die erste Datei, die zur Maske passt (mit * und ?), und liefert eine Zeile mit Name, Größe, Datum und "
     "Attributen; leer, wenn keine passt. Die Attribute wählen außer gewöhnlichen Dateien weitere: D Verzeichnisse, "
     "H versteckte, S Systemdateien, R schreibgeschützte. NextDir liefert die folgenden.",
     "", "RTrim(LeftStr(FirstDir('BRIEF.*', ''), 14))", "BRIEF.TXT"},
    // ---- Verschiedenes -------------------------------------------------
    {"NextDir", "NextDir",
     "Liefert die nächste Datei der Suche, die FirstDir begonnen hat, in derselben Form; leer, wenn keine mehr "
     "passt.",
     "", "FirstDir('BRIEF.TXT', ''); NextDir + '|'", "|"},
    {"High", "High(Dimension: Zahl, Array: Variable)",
     "Liefert die obere Grenze einer Dimension (1 für die erste) einer Array-Variablen.",
     "51 \"Feldvariable erwartet\", wenn das zweite Argument keine Variable ist.",
     ".REPORT\n.PROLOG\n.VARDEF a: REAL[9]\n$(High(1, a))", "9"},
    {"InArray", "InArray(Zahl: Zahl, Array: Variable)",
     "Liefert 1, wenn die Zahl (auf eine ganze Zahl gerundet) im Zahlen-Array steht, sonst 0. Das Array gilt als "
     "Liste wie die Datensatznummern, die GetMarks hineinschreibt: die Suche beginnt beim Element 0 und endet am "
     "ersten Element, das 0 ist.",
     "", ".REPORT\n.PROLOG\n.VARDEF a: REAL[3]\n.SOLVE a[0] := 7\n.SOLVE a[1] := 3\n$(InArray(3, a)) $(InArray(8, a))",
     "1 0"},
    {"ClrArray", "ClrArray(Array: Variable)", "Setzt jedes Element des Arrays auf 0 oder den leeren Text.", "",
     ".REPORT\n.PROLOG\n.VARDEF a: REAL[3]\n.SOLVE a[1] := 5\n.LET x = ClrArray(a)\n$(a[1])", "0"},
    {"StrSort", "StrSort(Array: Variable, Anzahl: Zahl)",
     "Sortiert die ersten Elemente eines Text-Arrays alphabetisch.",
     "44 \"Typen stimmen nicht überein\", wenn das Array kein Text-Array ist.",
     ".REPORT\n.PROLOG\n.VARDEF s: STRING[3]\n.SOLVE s[1] := 'Kiel'\n.SOLVE s[2] := 'Bonn'\n.SOLVE s[3] := 'Aachen'\n.LET x = StrSort(s, "
     "3)\n$(s[1]) $(s[2]) $(s[3])",
     "Aachen Bonn Kiel"},
    {"Note", "Note([Text: Text])",
     "Mit einem Text: merkt ihn als globale Notiz, die jedes Programm und jeder Datenbankjob lesen kann, und liefert "
     "ihn. Ohne Text: liefert die Notiz.",
     "", "Note('Gruß'); Note", "Gruß"},
    {"BitAnd", "BitAnd(Ziel: Variable, Quelle: Variable)",
     "Verknüpft zwei Bit-Arrays (TBITS) mit UND: im Ziel bleibt ein Bit nur gesetzt, wenn es auch in der Quelle "
     "gesetzt ist. Liefert die Anzahl der gesetzten Bits des Ziels.",
     "51 \"Feldvariable erwartet\", wenn ein Argument keine Variable ist.",
     ".REPORT\n.PROLOG\n.VARDEF a: TBITS[15]\n.VARDEF b: TBITS[15]\n.SOLVE a[1] := 1\n.SOLVE a[2] := 1\n.SOLVE b[2] := 1\n$(BitAnd(a, b))",
     "1"},
    {"BitAndNot", "BitAndNot(Ziel: Variable, Quelle: Variable)",
     "Verknüpft zwei Bit-Arrays (TBITS) mit UND NICHT: im Ziel werden die Bits gelöscht, die in der Quelle gesetzt "
     "sind. Liefert die Anzahl der gesetzten Bits des Ziels.",
     "51 \"Feldvariable erwartet\", wenn ein Argument keine Variable ist.",
     ".REPORT\n.PROLOG\n.VARDEF a: TBITS[15]\n.VARDEF b: TBITS[15]\n.SOLVE a[1] := 1\n.SOLVE a[2] := 1\n.SOLVE b[2] := 1\n$(BitAndNot(a, b))",
     "1"},
    {"BitOr", "BitOr(Ziel: Variable, Quelle: Variable)",
     "Verknüpft zwei Bit-Arrays (TBITS) mit ODER: im Ziel werden die Bits der Quelle hinzugefügt. Liefert die "
     "Anzahl der gesetzten Bits des Ziels.",
     "51 \"Feldvariable erwartet\", wenn ein Argument keine Variable ist.",
     ".REPORT\n.PROLOG\n.VARDEF a: TBITS[15]\n.VARDEF b: TBITS[15]\n.SOLVE a[1] := 1\n.SOLVE b[2] := 1\n.SOLVE b[3] := 1\n$(BitOr(a, b))",
     "3"},
    {"FileNo", "FileNo", "Liefert die Nummer der aktuellen Tabelle (der Primärtabelle).", "", "FileNo", "1"},
    {"MaxFile", "MaxFile", "Liefert die Anzahl der geöffneten Tabellen.", "", "MaxFile", "1"},
    {"TestBit", "TestBit(Zahl: Zahl, Bit: Zahl)",
     "Liefert 1, wenn das Bit (0 für das niedrigste) der ganzen Zahl gesetzt ist, sonst 0.", "", "TestBit(5, 2)",
     "1"},
    {"Round", "Round(Zahl: Zahl, [Stellen: Zahl = 1])",
     "Rundet eine Zahl auf die angegebenen Nachkommastellen; eine 5 an der ersten weggelassenen Stelle rundet vom "
     "Nullpunkt weg. Bei negativen Stellen bleibt die Zahl unverändert.",
     "", "Round(2.675, 2)", "2,68"},
    {"Flush", "Flush", "Schreibt alle Änderungen der geöffneten Tabellen auf die Platte. Liefert 0.", "", "Flush",
     "0"},
    {"UserNo", "UserNo", "Liefert immer 0.", "", "UserNo", "0"},
    {"NetId", "NetId", "Liefert immer einen leeren Text.", "", "NetId + '|'", "|"},
    {"Calc", "Calc(Ausdruck: beliebig)",
     "Liefert den Wert seines Arguments mit dessen Typ, ob Zahl oder Text.", "", "Calc(2 + 3)", "5"},
    {"NTimes", "NTimes(Text: Text, n: Zahl)",
     "Liefert den Text n-mal hintereinander, höchstens 255 Zeichen.", "", "NTimes('ab', 3)", "ababab"},
    {"Exchange", "Exchange(Text: Text, Alt: Text, Neu: Text)",
     "Liefert den Text, in dem jedes Vorkommen von Alt durch Neu ersetzt ist.", "",
     "Exchange('Bonn-Bad Godesberg', '-', ' ')", "Bonn Bad Godesberg"},
    {"Str", "Str(Zahl: Zahl, [Breite: Zahl = 1], [Stellen: Zahl = 0], [Tausender: Text], [Füllzeichen: Text = ' '], [Dezimalzeichen: Text])",
     "Liefert die Zahl als Text, rechtsbündig in der Breite und mit den Nachkommastellen. Die drei Zeichen setzen "
     "das Trennzeichen der Tausender (ohne: keines), das Zeichen, mit dem die Breite gefüllt wird, und das "
     "Dezimalzeichen (ohne: das eingestellte). Ein Auswahlfeld liefert seinen Auswahltext.",
     "", "Str(1234.5, 10, 2, '.', '*', ',')", "**1.234,50"},
    {"LeftStr", "LeftStr(Text: Text, n: Zahl)", "Liefert die ersten n Zeichen des Textes.", "",
     "LeftStr('Bonn-Beuel', 4)", "Bonn"},
    {"RightStr", "RightStr(Text: Text, n: Zahl)", "Liefert die letzten n Zeichen des Textes.", "",
     "RightStr('Bonn-Beuel', 5)", "Beuel"},
    {"FillStr", "FillStr(Text: Text, [Füllung: Text], [Länge: Zahl = 0])",
     "Verlängert den Text rechts mit der Füllung und schneidet ihn dann auf genau die Länge (höchstens 255); ein "
     "längerer Text wird gekürzt. Ohne Füllung bleibt der Text unverändert.",
     "", "FillStr('Summe', '.', 10)", "Summe....."},
    {"ToHtml", "ToHtml(Text: Text, [Behalten: Text])",
     "Liefert den Text mit jedem Zeichen in seiner HTML-Form, außer den Zeichen des zweiten Textes.", "",
     "ToHtml('a<b', 'ab')", "a&lt;b"},
    {"Subst", "Subst(Suchtext: Text, Ersatz: Text, [HTML: Zahl])",
     "Ersetzt im Textpuffer (RAMTEXT) das erste Vorkommen des Suchtextes durch den Ersatz; mit HTML ungleich 0 in "
     "HTML-Form. Liefert 1, wenn ersetzt wurde, sonst 0.",
     "", "Subst('XYZ', 'Welt')", "0"},
    {"Today", "Today", "Liefert das heutige Datum als Tagesnummer.", "", ".REPORT\n.PROLOG\n?Today > 1.1.2000/Heute ist nach dem 1.1.2000.", "Heute ist nach dem 1.1.2000."},
    {"Now", "Now", "Liefert die aktuelle Uhrzeit in Minuten seit Mitternacht.", "", "Int(Now / 1440)", "0"},
    {"Halt", "Halt", "Beendet die laufende Prozedur oder den Datenbankjob. Liefert 1.", "",
     ".REPORT\n.PROLOG\nvorher\n.LET h = Halt\nnachher", "vorher"},
    {"EndProg", "EndProg",
     "Ohne Wirkung; liefert 0. In einem Programm eines Projekts gilt dagegen der gleichnamige Befehl dieses "
     "Programms: er beendet das Programm (siehe [Befehle des Programms für Lumo|LUMO_BEFEHLE]).",
     "", "EndProg", "0"},
    {"GotoXY", "GotoXY(x: Zahl, y: Zahl)",
     "Setzt die Ausgabeposition des Datenbankjobs auf der Seite (in Zehntelmillimetern). Liefert 0.", "",
     "GotoXY(100, 200)", "0"},
    {"WhereX", "WhereX", "Liefert die waagerechte Ausgabeposition des Datenbankjobs.", "",
     ".REPORT\n.PROLOG\n.LET a = GotoXY(100, 200)\n.LET x = WhereX\n$(x)", "100"},
    {"WhereY", "WhereY", "Liefert die senkrechte Ausgabeposition des Datenbankjobs.", "",
     ".REPORT\n.PROLOG\n.LET a = GotoXY(100, 200)\n.LET y = WhereY\n$(y)", "200"},
    {"PrivDir", "PrivDir", "Liefert das private Verzeichnis des Anwenders.", "", ".REPORT\n.PROLOG\n.LET p = PrivDir\nGelesen.", "Gelesen."},
    {"BaseDir", "BaseDir", "Liefert das Verzeichnis des Projekts.", "", ".REPORT\n.PROLOG\n.LET p = BaseDir\nGelesen.", "Gelesen."},
    {"NHandles", "NHandles", "Liefert die Anzahl der geöffneten Tabellen, wie die Programmumgebung sie zählt.", "",
     "NHandles", "1"},
    {"Text2Clip", "Text2Clip", "Kopiert den Textpuffer (RAMTEXT) in die Zwischenablage. Liefert 0.", "",
     "Text2Clip", "0"},
    {"Clip2Text", "Clip2Text", "Kopiert den Text der Zwischenablage in den Textpuffer (RAMTEXT). Liefert 0.", "",
     "Clip2Text", "0"},
    // ---- Felder, Memos und Blobs ----------------------------------------
    {"FSum", "FSum(Feld: Feld, Anzahl: Zahl)",
     "Liefert die Summe der angegebenen Anzahl aufeinanderfolgender Felder des aktuellen Datensatzes, beginnend mit "
     "dem Feld, als Zahlen (Texte zählen 0).",
     "44 \"Typen stimmen nicht überein\", wenn das erste Argument kein Feld ist.", "FSum(KUNDEN.UMSATZ, 1)",
     "1200,5"},
    {"MemoStr", "MemoStr(Memo: Memofeld)",
     "Liefert die ersten 255 Zeichen eines Memofelds des aktuellen Datensatzes.",
     "51 \"Feldvariable erwartet\", wenn das Argument kein Memofeld ist.", "LeftStr(MemoStr(KUNDEN.NOTIZ), 11)",
     "Erste Zeile"},
    {"MemoLen", "MemoLen(Memo: Memofeld)", "Liefert die Anzahl der Zeichen eines Memofelds.",
     "51 \"Feldvariable erwartet\", wenn das Argument kein Memofeld ist.", "MemoLen(KUNDEN.NOTIZ)", "25"},
    {"ReadMemo", "ReadMemo(Memo: Memofeld, Datei: Text, [Anhängen: Zahl = 0], [Frei: Zahl])",
     "Liest eine Textdatei in das Memofeld des aktuellen Datensatzes; mit Anhängen ungleich 0 kommt der Text hinter "
     "den bisherigen. Liefert 0, wenn es gelungen ist, sonst einen Fehlercode.",
     "51 \"Feldvariable erwartet\", wenn das erste Argument kein Memofeld ist.",
     "ReadMemo(KUNDEN.NOTIZ, 'BRIEF.TXT'); LeftStr(MemoStr(KUNDEN.NOTIZ), 9)", "Guten Tag"},
    {"CopyMemo", "CopyMemo(Memo: Memofeld, Datei: Text, [Anhängen: Zahl = 0], [Frei: Zahl])",
     "Schreibt das Memofeld des aktuellen Datensatzes in eine Datei (\"RAMTEXT\": in den Textpuffer); mit Anhängen "
     "ungleich 0 an ihr Ende. Liefert 0, wenn es gelungen ist, sonst einen Fehlercode.",
     "51 \"Feldvariable erwartet\", wenn das erste Argument kein Memofeld ist.",
     "CopyMemo(KUNDEN.NOTIZ, 'NOTIZ.TXT'); GetSize('NOTIZ.TXT')", "25"},
    {"Memo2Html", "Memo2Html(Memo: Memofeld, [Datei: Text], [Basisadresse: Text], [Frei: Text], [Bilder: Text], [Hintergrund: Text])",
     "Schreibt eine HTML-Seite, die im Memofeld steht, in die Datei: mit der Basisadresse vorweg und mit den "
     "Quellen der Bilder und des Hintergrunds umgeschrieben. Liefert 0, wenn die Datei geschrieben ist, 1, wenn sie "
     "sich nicht anlegen lässt.",
     "34, wenn das Feld kein Memofeld einer geöffneten Tabelle ist.",
     "Memo2Html(KUNDEN.NOTIZ, 'SEITE.HTM', 'http://server/'); IsFile('SEITE.HTM')", "1"},
    {"BlobSize", "BlobSize(Blob: Blobfeld)",
     "Liefert die Größe des Bildes oder Klangs im Blobfeld des aktuellen Datensatzes; 0, wenn es leer ist.",
     "99, wenn die Tabelle sich dafür nicht öffnen lässt.", "BlobSize(KUNDEN.BILD)", "0"},
    {"PlaySound", "PlaySound(Blob: Blobfeld)", "Spielt einen Klang, der im Blobfeld gespeichert ist. Liefert 0.",
     "99, wenn die Tabelle sich dafür nicht öffnen lässt.", "PlaySound(KUNDEN.BILD)", "0"},
    {"LinkBlob", "LinkBlob(Blob: Blobfeld, Datei: Text, [Option: Zahl])",
     "Verknüpft eine Bild- oder Klangdatei mit dem Blobfeld des aktuellen Datensatzes: gespeichert wird nur ihr "
     "Name. Liefert 1, wenn die Verknüpfung gespeichert ist, sonst 0.",
     "", "LinkBlob(KUNDEN.BILD, 'FOTO.BMP'); GetLinkedFile(KUNDEN.BILD)", "FOTO.BMP"},
    {"EmbedBlob", "EmbedBlob(Blob: Blobfeld, Datei: Text, [Option: Zahl])",
     "Kopiert eine Bild- oder Klangdatei in das Blobfeld des aktuellen Datensatzes. Liefert eine Zahl größer als 0, "
     "wenn sie gespeichert ist, sonst 0 (etwa, wenn es die Datei nicht gibt).",
     "", "EmbedBlob(KUNDEN.BILD, 'FEHLT.BMP')", "0"},
    {"GetLinkedFile", "GetLinkedFile(Blob: Blobfeld)",
     "Liefert den Dateinamen eines verknüpften Bildes oder Klangs; leer, wenn das Feld keine Datei verknüpft.", "",
     "GetLinkedFile(KUNDEN.BILD) + '|'", "|"},
    // ---- Tabellen --------------------------------------------------------
    {"OpenDb", "OpenDb(Datei: Text, [Zugangscode: Text], [Rechte: Zahl = 15], [Schlüssel: Zahl = 0])",
     "Öffnet eine Tabelle und liefert ihre Nummer, unter der die Tabellenfunktionen sie ansprechen. Die Rechte, "
     "addiert: 1 anfügen, 2 schreiben, 4 löschen, 8 Indizes pflegen.",
     "Lässt sich die Tabelle nicht öffnen, hält das Programm mit dem Fehler an, etwa 37 \"Datei nicht gefunden oder "
     "Zugriff verweigert\".",
     "OpenDb('ARTIKEL.DAT')", "2"},
    {"CloseDb", "CloseDb(Tabelle: Zahl)",
     "Schließt die Tabelle mit dieser Nummer; eine negative Nummer schließt alle, die mit OpenDb geöffnet wurden.",
     "88 \"Tabelle nicht geöffnet\" für eine Nummer, unter der keine Tabelle offen ist.", "CloseDb(99)", "Laufzeitfehler 88"},
    {"MarkRel", "MarkRel(Tabelle: Zahl, Relationstabelle: Zahl, [Modus: Zahl = 0], [Option: Zahl = 0])",
     "Markiert (Modus 0), behält (1) oder entfernt (2) die Markierungen der Datensätze, die die Relationstabelle mit "
     "dem aktuellen Datensatz der Tabelle verknüpft. Liefert die Anzahl der hinzugekommenen Markierungen.",
     "58 \"Tabellenname erwartet\", wenn eine Nummer keine geöffnete Tabelle ist oder die zweite keine "
     "Relationstabelle (im Beispiel ist Tabelle 1 eine gewöhnliche Tabelle); \"Kein Relindex\", wenn die "
     "Relationstabelle keinen passenden Index hat (RelIndex baut ihn).",
     "MarkRel(1, 1)", "Laufzeitfehler 58"},
    {"RelIndex", "RelIndex(Relationstabelle: Zahl, Index: Zahl, [Option: Zahl])",
     "Baut den Index 1 oder 2 einer Relationstabelle neu auf, den MarkRel braucht. Liefert 0 oder den Fehler der "
     "Datenbank; eine Nummer, die keine Relationstabelle ist, liefert 0 und bewirkt nichts.",
     "", "RelIndex(1, 1)", "0"},
    {"ExecProg", "ExecProg(Programm: Text, [Option: Zahl = 1])",
     "Führt Programmtext aus: die Zeilen einer Datei, den Text eines Memofelds oder die Elemente eines Text-Arrays. "
     "Liefert 0, wenn er gelaufen ist, sonst einen Fehlercode.",
     "44 \"Typen stimmen nicht überein\" für ein Array, das kein Text-Array ist.",
     ".REPORT\n.PROLOG\n.VARDEF s: STRING[1]\n.SOLVE s[1] := 'Note(' + Chr(39) + 'gelaufen' + Chr(39) + ')'\n.LET x = ExecProg(s)\n$(Note)",
     "gelaufen"},
    {"DbfToDat", "DbfToDat(dBase-Datei: Text, Tabelle: Text)",
     "Erzeugt aus einer dBase-Datei eine Tabelle dieses Programms. Liefert 0.",
     "Ein Fehler beim Umwandeln hält das Programm mit seiner Meldung an.", "DbfToDat('FEHLT.DBF', 'NEU.DAT')", "Laufzeitfehler 2"},
    // ---- Tabellen, Datensätze und Markierungen ---------------------------
    {"FirstRec", "FirstRec(Tabelle: Tabelle)",
     "Macht den ersten Datensatz in der aktuellen Sortierung der Tabelle zum aktuellen und liefert seine "
     "Satznummer; 0, wenn die Tabelle leer ist. Mit NextRec geht ein Programm dann Satz für Satz weiter. In einer "
     "Bedingung wirkt FirstRec wie die anderen Tabellenfunktionen auf jedem Weg gleich: beim Suchen, Markieren und "
     "Ersetzen wie in einem Bericht; die Suche geht danach von ihrem eigenen Datensatz weiter.",
     "", "FirstRec(KUNDEN)", "1"},
    {"LastRec", "LastRec(Tabelle: Tabelle)",
     "Macht den letzten Datensatz in der aktuellen Sortierung zum aktuellen und liefert seine Satznummer; 0, wenn "
     "die Tabelle leer ist.",
     "", "LastRec(KUNDEN)", "2"},
    {"NextRec", "NextRec(Tabelle: Tabelle)",
     "Macht den nächsten Datensatz in der aktuellen Sortierung zum aktuellen und liefert seine Satznummer; 0 nach "
     "dem letzten. Das Ende ist kein Fehler: eine Schleife endet, wenn NextRec 0 liefert.",
     "",
     ".REPORT\n.PROLOG\n.LET n = FirstRec(KUNDEN)\n.WHILE n > 0\n$(n): $(NAME)\n.LET n = NextRec(KUNDEN)\n.END",
     "1: Meier\n2: Schulz"},
    {"PrevRec", "PrevRec(Tabelle: Tabelle)",
     "Macht den vorigen Datensatz in der aktuellen Sortierung zum aktuellen und liefert seine Satznummer; 0 vor dem "
     "ersten (im Beispiel steht die Tabelle auf dem ersten Datensatz).",
     "", "PrevRec(KUNDEN)", "0"},
    {"RecNo", "RecNo(Tabelle: Tabelle, [Cursor: Zahl = 0])",
     "Liefert die Satznummer des aktuellen Datensatzes der Tabelle; mit einer Zahl ungleich 0 die Satznummer, auf "
     "der das Datenfenster der Tabelle steht. Für eine Tabelle, die nicht geöffnet ist, liefert RecNo 0.",
     "", "RecNo(KUNDEN)", "1"},
    {"FileSize", "FileSize(Tabelle: Tabelle)", "Liefert die Anzahl der Datensätze der Tabelle.", "",
     "FileSize(KUNDEN)", "2"},
    {"ReadRec", "ReadRec(Tabelle: Tabelle, Satznummer: Zahl, [Schalter: Zahl = 0])",
     "Macht den Datensatz mit der Satznummer zum aktuellen und liest ihn neu aus der Datei. Liefert die Satznummer; "
     "0, wenn es nicht gelungen ist.",
     "Ein Fehler der Tabelle beim Lesen hält das Programm mit diesem Fehler an.",
     "ReadRec(KUNDEN, 2); NAME", "Schulz"},
    {"WriteRec", "WriteRec(Tabelle: Tabelle, Satznummer: Zahl, [Schalter: Zahl = 0])",
     "Schreibt den Datensatzpuffer der Tabelle (die Felder, wie ein Programm sie gesetzt hat) unter die "
     "Satznummer; eine Satznummer über der Anzahl der Datensätze hängt ihn als neuen Datensatz an. Liefert die "
     "Satznummer. Fehlt der Tabelle das Recht zu schreiben oder anzufügen, geschieht nichts und das Ergebnis ist 0.",
     "49 für die Satznummer 0; 30 \"Doppelter Eintrag\", wenn ein Index der Tabelle den Schlüssel des Datensatzes "
     "schon hat (etwa, wenn ein Datensatz mit derselben automatischen Nummer noch einmal angehängt wird).",
     "SetField(KUNDEN, 3, 'Siegburg'); WriteRec(KUNDEN, 1); ReadRec(KUNDEN, 1); ORT", "Siegburg"},
    {"DelRec", "DelRec(Tabelle: Tabelle, Satznummer: Zahl, [Memos: Zahl = 0])",
     "Löscht den Datensatz mit der Satznummer; mit Memos ungleich 0 auch seine Memos. Liefert die Satznummer, auf "
     "der die Tabelle danach steht. Fehlt der Tabelle das Recht zu löschen, geschieht nichts und das Ergebnis ist "
     "0.",
     "49 für die Satznummer 0.", "DelRec(KUNDEN, 2); FileSize(KUNDEN)", "1"},
    {"FindRec", "FindRec(Tabelle: Tabelle, Schlüssel: Text, [Index: Text], [Genau: Zahl = 0])",
     "Sucht über einen Index den ersten Datensatz, dessen Schlüssel mit dem Text beginnt, und macht ihn zum "
     "aktuellen: über den Index dieses Namens, ohne Namen über den Index der aktuellen Sortierung. Liefert seine "
     "Satznummer; mit Genau ungleich 0 nur, wenn der Schlüssel ganz gleich ist, sonst 0.",
     "87, wenn die Tabelle keinen solchen Index hat oder nicht nach einem Index sortiert ist.",
     "GenIndex(KUNDEN, 'NAME', 'NAMEN'); FindRec(KUNDEN, 'Schulz', 'NAMEN')", "2"},
    {"GetRec", "GetRec(Tabelle: Tabelle, Variable: Variable)",
     "Kopiert den Datensatzpuffer der Tabelle in ein Zahlen-Array, PutRec kopiert ihn zurück: so merkt sich ein "
     "Programm einen ganzen Datensatz. Liefert 0, wenn das Array den Datensatz ganz fasst, sonst die Anzahl der "
     "fehlenden Bytes mit einem Minus.",
     "44, wenn die Variable kein Zahlen-Array ist.",
     ".REPORT\n.PROLOG\n.VARDEF puffer: REAL[99]\n.LET n = GetRec(KUNDEN, puffer)\n.LET x = ReadRec(KUNDEN, 2)\n"
     ".LET m = PutRec(KUNDEN, puffer)\n$(n) $(NAME)",
     "0 Meier"},
    {"PutRec", "PutRec(Tabelle: Tabelle, Variable: Variable)",
     "Kopiert ein Zahlen-Array, das GetRec gefüllt hat, in den Datensatzpuffer der Tabelle; WriteRec schreibt ihn "
     "dann. Liefert 0 oder, wie GetRec, die fehlenden Bytes mit einem Minus.",
     "44, wenn die Variable kein Zahlen-Array ist.",
     ".REPORT\n.PROLOG\n.VARDEF puffer: REAL[99]\n.LET n = GetRec(KUNDEN, puffer)\n.LET x = ReadRec(KUNDEN, 2)\n"
     ".LET m = PutRec(KUNDEN, puffer)\n$(m) $(NAME)",
     "0 Meier"},
    {"IsMark", "IsMark(Tabelle: Tabelle, Satznummer: Zahl)",
     "Liefert 1, wenn der Datensatz markiert ist, sonst 0.", "", "SetMark(KUNDEN, 2); IsMark(KUNDEN, 2)", "1"},
    {"SetMark", "SetMark(Tabelle: Tabelle, Satznummer: Zahl)",
     "Markiert den Datensatz (ein markierter bleibt es). Liefert die Satznummer.", "",
     "SetMark(KUNDEN, 2); NMarks(KUNDEN)", "1"},
    {"DelMark", "DelMark(Tabelle: Tabelle, Satznummer: Zahl)",
     "Nimmt die Markierung des Datensatzes weg. Liefert die Satznummer.", "",
     "SetMark(KUNDEN, 2); DelMark(KUNDEN, 2); IsMark(KUNDEN, 2)", "0"},
    {"DelMarks", "DelMarks(Tabelle: Tabelle)", "Nimmt alle Markierungen der Tabelle weg. Liefert 1.", "",
     "SetMark(KUNDEN, 1); DelMarks(KUNDEN); NMarks(KUNDEN)", "0"},
    {"NMarks", "NMarks(Tabelle: Tabelle, [Cursor: Zahl = 0])",
     "Liefert die Anzahl der markierten Datensätze der Tabelle; mit einer Zahl ungleich 0 die Anzahl der "
     "Markierungen im Datenfenster der Tabelle.",
     "", "SetMark(KUNDEN, 1); SetMark(KUNDEN, 2); NMarks(KUNDEN)", "2"},
    {"FirstMark", "FirstMark(Tabelle: Tabelle)",
     "Liefert die Satznummer des ersten markierten Datensatzes; 0, wenn keiner markiert ist.", "",
     "SetMark(KUNDEN, 2); FirstMark(KUNDEN)", "2"},
    {"NextMark", "NextMark(Tabelle: Tabelle, Satznummer: Zahl)",
     "Liefert die Satznummer des markierten Datensatzes, der in der Liste der Markierungen auf den Datensatz mit "
     "der Satznummer folgt; 0, wenn keiner mehr folgt.",
     "", "SetMark(KUNDEN, 1); SetMark(KUNDEN, 2); NextMark(KUNDEN, 1)", "2"},
    {"PutMarks", "PutMarks(Tabelle: Tabelle, Variable: Variable)",
     "Markiert die Datensätze, deren Satznummern in einem Zahlen-Array stehen (vom Element 0 bis zum ersten, das 0 "
     "ist). Ein Bit-Array (TBITS) ersetzt die Markierungen durch die Datensätze seiner gesetzten Bits, eine "
     "Variable vom Typ MARKS durch ihre Liste. Liefert 0.",
     "44, wenn die Variable keinen dieser Typen hat.",
     ".REPORT\n.PROLOG\n.VARDEF a: REAL[3]\n.SOLVE a[0] := 2\n.LET x = PutMarks(KUNDEN, a)\n$(x) $(FirstMark(KUNDEN))",
     "0 2"},
    {"GetMarks", "GetMarks(Tabelle: Tabelle, Variable: Variable)",
     "Schreibt die Satznummern der markierten Datensätze in ein Zahlen-Array, vom Element 0 an; in ein Bit-Array "
     "(TBITS) setzt sie die Bits dieser Datensätze, in eine Variable vom Typ MARKS kopiert sie die Liste. Liefert 0.",
     "44, wenn die Variable keinen dieser Typen hat.",
     ".REPORT\n.PROLOG\n.VARDEF a: REAL[3]\n.LET x = SetMark(KUNDEN, 2)\n.LET x = GetMarks(KUNDEN, a)\n$(a[0]) $(a[1])",
     "2 0"},
    {"AndMarks", "AndMarks(Tabelle: Tabelle, Variable: Variable)",
     "Behält nur die Markierungen der Datensätze, deren Satznummern im Zahlen-Array stehen. Liefert 0.",
     "44, wenn die Variable kein Zahlen-Array ist.",
     ".REPORT\n.PROLOG\n.VARDEF a: REAL[3]\n.SOLVE a[0] := 2\n.LET x = SetMark(KUNDEN, 1)\n.LET x = SetMark(KUNDEN, 2)\n"
     ".LET x = AndMarks(KUNDEN, a)\n$(NMarks(KUNDEN)) $(FirstMark(KUNDEN))",
     "1 2"},
    {"NotMarks", "NotMarks(Tabelle: Tabelle, Variable: Variable)",
     "Kehrt die Markierungen der Datensätze des Zahlen-Arrays um: markiert sind danach die Datensätze des Arrays, "
     "die es vorher nicht waren; im Array steht für die anderen -1. Liefert 0.",
     "44, wenn die Variable kein Zahlen-Array ist.",
     ".REPORT\n.PROLOG\n.VARDEF a: REAL[3]\n.SOLVE a[0] := 1\n.SOLVE a[1] := 2\n.LET x = SetMark(KUNDEN, 1)\n"
     ".LET x = NotMarks(KUNDEN, a)\n$(NMarks(KUNDEN)) $(FirstMark(KUNDEN)) $(a[0])",
     "1 2 -1"},
    {"SortMark", "SortMark(Tabelle: Tabelle, Schlüssel: Text)",
     "Sortiert die markierten Datensätze nach dem Schlüssel (Feldnamen wie bei einem Index). Liefert 1, wenn sie "
     "sortiert sind, sonst 0.",
     "Der Fehler, an dem das Sortieren scheitert.",
     "SetMark(KUNDEN, 2); SetMark(KUNDEN, 1); SortMark(KUNDEN, 'NAME')", "1"},
    {"DbName", "DbName(Tabelle: Tabelle)", "Liefert den Dateinamen der Tabelle mit seiner Endung.", "",
     "DbName(KUNDEN)", "KUNDEN.DAT"},
    {"DbDir", "DbDir(Tabelle: Tabelle)", "Liefert das Verzeichnis, in dem die Datei der Tabelle liegt.", "",
     ".REPORT\n.PROLOG\n?DbDir(KUNDEN) <> ''/Das Verzeichnis ist bekannt.", "Das Verzeichnis ist bekannt."},
    {"MaxLabel", "MaxLabel(Tabelle: Tabelle)", "Liefert die Anzahl der Felder der Tabelle.", "",
     "MaxLabel(KUNDEN)", "6"},
    {"Label", "Label(Tabelle: Tabelle, Feld: Zahl, [Form: Zahl])",
     "Liefert den Namen des Feldes mit dieser Nummer (1 für das erste) als Beschriftung, mit \": \" dahinter.",
     "83, wenn die Tabelle kein Feld mit dieser Nummer hat.", "Label(KUNDEN, 2) + '|'", "NAME: |"},
    {"LabelNo", "LabelNo(Tabelle: Tabelle, Name: Text)",
     "Liefert die Nummer des Feldes mit diesem Namen; 0, wenn es keines gibt.", "", "LabelNo(KUNDEN, 'ORT')", "3"},
    {"GetType", "GetType(Tabelle: Tabelle, Feld: Zahl, [Breite: Zahl])",
     "Liefert den Typ des Feldes mit dieser Nummer als Text: seinen Kennbuchstaben und seine Länge, etwa S020 "
     "für einen Text von 20 Zeichen.",
     "83, wenn die Tabelle kein Feld mit dieser Nummer hat.", "GetType(KUNDEN, 2)", "S020"},
    {"GetField", "GetField(Tabelle: Tabelle, Feld: Zahl)",
     "Liefert den Inhalt des Feldes mit dieser Nummer im aktuellen Datensatz als Text.",
     "83, wenn die Tabelle kein Feld mit dieser Nummer hat.", "GetField(KUNDEN, 2)", "Meier"},
    {"SetField", "SetField(Tabelle: Tabelle, Feld: Zahl, Wert: Text)",
     "Setzt den Inhalt des Feldes mit dieser Nummer im Datensatzpuffer auf den Text und liefert ihn; WriteRec "
     "schreibt den Datensatz.",
     "83, wenn die Tabelle kein Feld mit dieser Nummer hat; 44, wenn das Feld den Wert nicht annimmt.",
     "SetField(KUNDEN, 3, 'Siegburg'); ORT", "Siegburg"},
    {"IncField", "IncField(Tabelle: Tabelle, Feld: Zahl)",
     "Erhöht ein Zahlenfeld des aktuellen Datensatzes um 1; ein Feld, das keine Zahl hält, bleibt. Der Wert wird "
     "dabei als ganze Zahl gelesen: aus 1200,5 wird 1202.", "",
     "ReadRec(KUNDEN, 2); IncField(KUNDEN, 4); UMSATZ", "81"},
    {"SetAuto", "SetAuto(Tabelle: Tabelle, Nummer: Zahl)",
     "Setzt die Nummer, die die Tabelle dem nächsten neuen Datensatz in ihrem Feld mit automatischer Nummer gibt, "
     "und liefert sie.",
     "", "SetAuto(KUNDEN, 100)", "100"},
    {"FileMode", "FileMode(Tabelle: Tabelle)",
     "Liefert die Buchstaben der Rechte, die die Tabelle nicht gewährt: N anfügen (neue Datensätze), E ändern, L "
     "löschen, I Indizes pflegen; leer, wenn sie alle gewährt.",
     "", "FileMode(KUNDEN) + '|'", "|"},
    {"PrimFile", "PrimFile(Tabelle: Tabelle)",
     "Macht die Tabelle zur Primärtabelle und liefert die Nummer der aktuellen Tabelle danach.", "",
     "PrimFile(KUNDEN)", "1"},
    {"EditOn", "EditOn(Tabelle: Tabelle)",
     "Liefert 1, wenn gerade kein Datensatz der Tabelle bearbeitet wird (etwa in einem Datenfenster), sonst 0.", "", "EditOn(KUNDEN)", "1"},
    {"EditOff", "EditOff(Tabelle: Tabelle)", "Ohne Wirkung; liefert 0.", "", "EditOff(KUNDEN)", "0"},
    {"Lock", "Lock(Tabelle: Tabelle, [Satznummer: Zahl], [Art: Zahl])",
     "Sperrt nichts; die Argumente werden gelesen, und das Ergebnis ist 1.", "",
     "Lock(KUNDEN, 1)", "1"},
    {"Unlock", "Unlock(Tabelle: Tabelle, [Satznummer: Zahl], [Art: Zahl])",
     "Gibt nichts frei, wie Lock nichts sperrt. Liefert 1.", "", "Unlock(KUNDEN, 1)", "1"},
    {"TransOn", "TransOn(Tabelle: Tabelle)", "Ohne Wirkung; liefert 0.", "", "TransOn(KUNDEN)", "0"},
    {"TransOff", "TransOff(Tabelle: Tabelle)", "Ohne Wirkung; liefert 0.", "", "TransOff(KUNDEN)", "0"},
    {"RollBack", "RollBack(Tabelle: Tabelle)", "Ohne Wirkung; liefert 0.", "", "RollBack(KUNDEN)", "0"},
    {"NetUsers", "NetUsers(Tabelle: Tabelle)", "Ohne Wirkung; liefert 0.", "", "NetUsers(KUNDEN)", "0"},
    {"IndNo", "IndNo(Tabelle: Tabelle)",
     "Liefert die Nummer des Index der aktuellen Sortierung der Tabelle.", "",
     "GenIndex(KUNDEN, 'NAME', 'NAMEN'); Access(KUNDEN, 'NAMEN.IND'); IndNo(KUNDEN)", "2"},
    {"Access", "Access(Tabelle: Tabelle, Index: Text)",
     "Sortiert die Tabelle nach dem Index dieses Namens (wie IndName ihn nennt, mit der Endung .IND) und liefert "
     "danach die Nummer des Index, wie IndNo; -1, wenn sie keinen Index dieses Namens hat.", "",
     "GenIndex(KUNDEN, 'NAME', 'NAMEN'); Access(KUNDEN, 'NAMEN.IND')", "2"},
    {"IndName", "IndName(Tabelle: Tabelle, Index: Zahl, [Form: Zahl])", "Liefert den Namen des Index mit dieser Nummer: den Namen seiner Datei.",
     "", "GenIndex(KUNDEN, 'NAME', 'NAMEN'); IndName(KUNDEN, 2)", "NAMEN.IND"},
    {"IndDef", "IndDef(Tabelle: Tabelle, Index: Zahl, [Form: Zahl])",
     "Liefert die Schlüsselbeschreibung des Index mit dieser Nummer: die Felder mit ihren Längen.", "",
     "GenIndex(KUNDEN, 'NAME', 'NAMEN'); IndDef(KUNDEN, 2)", "NAME:20"},
    {"GenIndex", "GenIndex(Tabelle: Tabelle, Schlüssel: Text, Name: Text, [Kennung: Zahl = 0])",
     "Legt einen neuen Index an: die Schlüsselbeschreibung nennt die Felder (mit - oder + davor für absteigend "
     "oder aufsteigend) oder einen Ausdruck in Klammern; der Index bekommt den Namen und die Datei Name.IND im "
     "Verzeichnis der Tabelle. Liefert die Nummer des neuen Index; 0, wenn keiner angelegt wurde (etwa, weil die "
     "Datei schon besteht).",
     "", "GenIndex(KUNDEN, 'NAME', 'NAMEN')", "2"},
    {"RegenInd", "RegenInd(Tabelle: Tabelle, Index: Zahl, [Form: Zahl])",
     "Baut den Index mit dieser Nummer neu auf. Liefert 0.", "Ein Fehler der Tabelle beim Aufbau.",
     "GenIndex(KUNDEN, 'NAME', 'NAMEN'); RegenInd(KUNDEN, 2)", "0"},
    {"RegenAll", "RegenAll(Tabelle: Tabelle)",
     "Baut alle Indizes der Tabelle neu auf, wenn sie das Recht hat, Indizes zu pflegen. Liefert 0.", "",
     "RegenAll(KUNDEN)", "0"},
    {"SetFilter", "SetFilter(Tabelle: Tabelle, Von: Text, [Bis: Text])",
     "Begrenzt die Sortierung nach einem Index auf die Schlüssel, die mit dem ersten Text beginnen, oder mit dem "
     "zweiten auf die Schlüssel vom ersten bis zum zweiten Text. Ein leerer Text hebt die Grenze auf. Liefert 0.",
     "",
     "GenIndex(KUNDEN, 'NAME', 'NAMEN'); Access(KUNDEN, 'NAMEN.IND'); SetFilter(KUNDEN, 'Sch'); FirstRec(KUNDEN)", "2"},
    {"ClearDat", "ClearDat(Tabelle: Tabelle)",
     "Löscht alle Datensätze der Tabelle. Liefert 0, wenn sie geleert ist, sonst den Fehler.", "",
     "ClearDat(KUNDEN); FileSize(KUNDEN)", "0"},
    {"NewTable", "NewTable(Tabelle: Tabelle, Datei: Text, [Nummer: Zahl = 1], [Version: Zahl = 0])",
     "Legt eine neue, leere Tabelle mit den Feldern der Tabelle an; Nummer ist die erste automatische Nummer. "
     "Zu jedem Beziehungsfeld legt NewTable dessen Beziehungstabelle an, mit dem Namen des Feldes und der Endung "
     ".REL, im Ordner der neuen Tabelle. Liefert 0, wenn sie angelegt ist, sonst den Fehler; dann bleibt keine "
     "Datei zurück, die NewTable angelegt hat. Gibt es eine dieser Beziehungstabellen schon, ist das Ergebnis 72 "
     "\"Relations-Tabelle existiert bereits\": so im Ordner der Tabelle selbst, die ihre Beziehungstabellen dort "
     "hat. Die Kunden des Beispielprojekts haben die Beziehungsfelder Interessen und Volltext; eine Kopie von "
     "KUNDEN gehört deshalb in einen anderen Ordner.",
     "", "NewTable(KUNDEN, 'LEER.DAT') + IsFile('LEER.DAT')", "1"},
    {"SetRecord", "SetRecord(Tabelle: Tabelle, Ziel: Zahl)",
     "Kopiert den aktuellen Datensatz der Tabelle in den Datensatzpuffer der Tabelle mit der Nummer Ziel; "
     "WriteRec schreibt ihn dort. Liefert 0.",
     "58, wenn das Ziel keine geöffnete Tabelle oder die Tabelle selbst ist.",
     "SetRecord(KUNDEN, OpenDb('ARTIKEL.DAT')); GetField(2, 2)", "Meier"},
    {"DatToDbf", "DatToDbf(Tabelle: Tabelle, dBase-Datei: Text, [Felder: Zahl = 0], [Frei: Zahl])",
     "Schreibt die Tabelle in eine dBase-Datei: alle Felder, oder die ersten, so viele die Zahl sagt. Liefert 0.",
     "Ein Fehler beim Schreiben hält das Programm mit diesem Fehler an.",
     "DatToDbf(KUNDEN, 'KUNDEN.DBF') + IsFile('KUNDEN.DBF')", "1"},
    {"ConvBlob", "ConvBlob(Tabelle: Tabelle, Blockgröße: Zahl)",
     "Ordnet die Datei der Blobfelder der Tabelle in Blöcken dieser Größe neu. Liefert 0.", "",
     "ConvBlob(KUNDEN, 512)", "0"},
    {"ScanRecs",
     "ScanRecs(Tabelle: Tabelle, Worttabelle: Zahl, Relationstabelle: Zahl, Felder: Fields, [Wortzeichen: Text], "
     "[Treffer: Zahl], [Stoppwörter: Text], [Optionen: Zahl = 0], [Speicher: Zahl], [Gewichtsfeld: Zahl = 0], "
     "[Ausnahmen: Fields])",
     "Baut den Volltextindex der Tabelle auf: die Wörter der Felder, die Fields(...) nennt (etwa Fields(NAME, "
     "NOTIZ)), kommen in die Worttabelle, ihre Fundstellen in die Relationstabelle; beide sind mit OpenDb "
     "geöffnet. Wortzeichen sind Zeichen, die außer Buchstaben und Ziffern zu einem Wort gehören; Treffer begrenzt "
     "die Fundstellen eines Wortes; die Stoppwörter stehen in einer Textdatei; Optionen, addiert: 1 die "
     "vorhandenen Wörter lesen, 2 keine neuen Wörter, 4 kompakter Index, 8 HTML-Text, 16 nur die Worttabelle "
     "neu schreiben. Liefert die Anzahl der Einträge der Relationstabelle. MarkTable sucht dann im Index.",
     "58, wenn die Worttabelle oder die Relationstabelle nicht geöffnet ist oder die zweite keine Relationstabelle "
     "(im Beispiel ist Tabelle 1 eine gewöhnliche Tabelle); 44, wenn die Felder nicht mit Fields(...) "
     "angegeben sind.",
     "ScanRecs(KUNDEN, 1, 1, Fields(NAME))", "Laufzeitfehler 58", "Fields"},
    {"ScanRec",
     "ScanRec(Tabelle: Tabelle, Worttabelle: Zahl, Relationstabelle: Zahl, Felder: Fields, [Wortzeichen: Text], "
     "[Treffer: Zahl], [Stoppwörter: Text], [Optionen: Zahl = 0], [Speicher: Zahl], [Gewichtsfeld: Zahl = 0], "
     "[Ausnahmen: Fields])",
     "Nimmt den aktuellen Datensatz der Tabelle in den Volltextindex auf, den ScanRecs gebaut hat, mit denselben "
     "Argumenten; etwa nach dem Speichern eines neuen Datensatzes. Liefert 0.",
     "Wie ScanRecs.", "ScanRec(KUNDEN, 1, 1, Fields(NAME))", "Laufzeitfehler 58", "Fields"},
    {"MarkTable",
     "MarkTable(Tabelle: Tabelle, Worttabelle: Zahl, Abfrage: Text, [Wortzeichen: Text], [Operatoren: Text], "
     "[Gewicht: Zahl = 0], [Relationstabelle: Zahl = 0])",
     "Markiert die Datensätze der Tabelle, die die Abfrage im Volltextindex findet, und nimmt die anderen "
     "Markierungen weg. Der Index besteht aus der Worttabelle und der Relationstabelle, die ScanRecs füllt; "
     "MarkTable braucht beide. Ohne die Relationstabelle (das letzte Argument) findet die Abfrage nichts: "
     "MarkTable liefert dann 0 und markiert keinen Datensatz, wie im Beispiel über die Beispieltabelle, die keinen "
     "Volltextindex hat. Im Beispielprojekt ist WORTE die Worttabelle und VOLLTEXT.REL die Relationstabelle des "
     "Index über die Bemerkungen der Kunden. In der Abfrage verbindet \",\" Wörter mit UND, \"+\" mit ODER, \"-\" mit UND NICHT; "
     "Operatoren (drei Zeichen) setzt andere Zeichen dafür. Liefert 0, wenn die Abfrage ausgeführt ist; 65335, "
     "wenn die Worttabelle kein Feld mit automatischer Nummer hat, 65334 für eine Relationstabelle, die keine ist, "
     "65333 für eine fehlende \")\", 65332 für Text nach dem Ende der Abfrage.",
     "", "MarkTable(KUNDEN, 1, 'Meier')", "0"},
    // ---- Textdateien -----------------------------------------------------
    {"Rewrite", "Rewrite(Datei: Text)",
     "Öffnet eine Textdatei zum Schreiben (eine bestehende wird geleert) und liefert ihre Nummer (1 bis 3), die "
     "Write, Writeln und Close nehmen; 0, wenn schon drei Dateien offen sind. \"RAMTEXT\" ist der Textpuffer "
     "(Nummer 255). Eine Datei, die das Programm oder der Job nicht schließt, wird an seinem Ende geschrieben und "
     "geschlossen.",
     "Eine Datei, die sich nicht öffnen lässt, hält das Programm mit ihrem Fehler an, etwa 26 für einen Namen "
     "ohne Dateinamen.",
     ".REPORT\n.PROLOG\n.LET f = Rewrite('LISTE.TXT')\n.DATA\n.SOLVE Writeln(f, NAME)\n.EPILOG\n.SOLVE Close(f)\n"
     "$(f) $(GetSize('LISTE.TXT'))",
     "1 15"},
    {"Reset", "Reset(Datei: Text)",
     "Öffnet eine Textdatei zum Lesen und liefert ihre Nummer (1 bis 3) für Read, ReadLn, EoT und Close; 0, wenn "
     "schon drei Dateien offen sind.",
     "37 \"Datei nicht gefunden oder Zugriff verweigert\", wenn die Datei fehlt oder nicht gelesen werden darf; eine "
     "Datei, die sich aus einem anderen Grund nicht öffnen lässt, hält das Programm mit ihrem Fehler an.", ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.LET z = ReadLn(f)\n.SOLVE Close(f)\n$(f): $(z)",
     "1: Guten Tag"},
    {"TAppend", "TAppend(Datei: Text)",
     "Öffnet eine Textdatei zum Anhängen: was Write und Writeln schreiben, kommt hinter ihren Text. Liefert ihre "
     "Nummer wie Rewrite.",
     "", ".REPORT\n.PROLOG\n.LET f = TAppend('BRIEF.TXT')\n.SOLVE Writeln(f, 'Auf Wiedersehen')\n.SOLVE Close(f)\n"
     "$(GetSize('BRIEF.TXT'))",
     "28"},
    {"Write", "Write(Datei: Zahl, Text: Text)",
     "Schreibt den Text in die Datei mit der Nummer, ohne Zeilenende. Liefert den Text.", "",
     ".REPORT\n.PROLOG\n.LET f = Rewrite('ZEILE.TXT')\n.SOLVE Write(f, 'Bonn'); Write(f, '-Beuel')\n.SOLVE Close(f)\n"
     ".LET f = Reset('ZEILE.TXT')\n.LET z = ReadLn(f)\n.SOLVE Close(f)\n$(z)",
     "Bonn-Beuel"},
    {"Writeln", "Writeln(Datei: Zahl, Text: Text)",
     "Schreibt den Text und ein Zeilenende in die Datei mit der Nummer. Liefert den Text.", "",
     ".REPORT\n.PROLOG\n.LET f = Rewrite('LISTE.TXT')\n.DATA\n.SOLVE Writeln(f, NAME + ' in ' + ORT)\n.EPILOG\n"
     ".SOLVE Close(f)\n.LET f = Reset('LISTE.TXT')\n.LET a = ReadLn(f)\n.LET b = ReadLn(f)\n.SOLVE Close(f)\n$(a)\n$(b)",
     "Meier in Bonn\nSchulz in Köln"},
    {"Read", "Read(Datei: Zahl, [Anzahl: Zahl = 1])",
     "Liest so viele Zeichen, wie Anzahl sagt (höchstens 255), aus der Datei mit der Nummer; am Ende der Datei "
     "weniger.", "",
     ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.LET w = Read(f, 5)\n.SOLVE Close(f)\n$(w)", "Guten"},
    {"ReadLn", "ReadLn(Datei: Zahl)", "Liest die nächste Zeile aus der Datei mit der Nummer, ohne das Zeilenende.",
     "", ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.LET z = ReadLn(f)\n.SOLVE Close(f)\n$(z)", "Guten Tag"},
    {"EoT", "EoT(Datei: Zahl)",
     "Liefert 1, wenn die Datei mit der Nummer zu Ende gelesen ist, sonst 0: eine Schleife liest, bis EoT 1 "
     "liefert.",
     "",
     ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.WHILE EoT(f) = 0\nGelesen: $(ReadLn(f))\n.END\n.SOLVE Close(f)",
     "Gelesen: Guten Tag"},
    {"Close", "Close(Datei: Zahl)",
     "Schließt die Datei mit der Nummer; ihre Nummer wird frei. Liefert 0, sonst den Fehler der Datei, 18 für eine "
     "Nummer, unter der keine Datei offen ist.",
     "", "Close(2)", "18"},
    // ---- Serielle Schnittstelle -----------------------------------------
    {"CommOpen", "CommOpen(Gerät: Text, [Empfangspuffer: Zahl], [Sendepuffer: Zahl])",
     "Öffnet eine serielle Schnittstelle bei ihrem Gerätenamen und liefert ihre Kennung, die die anderen "
     "Comm-Funktionen nehmen; -1, wenn sie sich nicht öffnen lässt.",
     "", "CommOpen('GIBTESNICHT')", "-1"},
    {"CommMode",
     "CommMode(Kennung: Zahl, [Baud: Zahl], [Datenbits: Zahl], [Parität: Zahl], [Stoppbits: Zahl], [Frei: "
     "Zahl], [Steuerung: Zahl])",
     "Stellt die Übertragung der geöffneten Schnittstelle ein: Baudrate, Datenbits, Parität, Stoppbits und die "
     "Schalter der Steuerung. Liefert 0, wenn sie eingestellt ist; -1, wenn sich ihr Zustand nicht lesen oder "
     "setzen lässt, wie im Beispiel ohne geöffnete Schnittstelle.", "",
     "CommMode(-1, 9600)", "-1"},
    {"CommClose", "CommClose(Kennung: Zahl)", "Schließt die Schnittstelle. Liefert 0.", "", "CommClose(-1)", "0"},
    {"CommRead", "CommRead(Kennung: Zahl, [Anzahl: Zahl])",
     "Liest empfangene Zeichen der Schnittstelle als Text; leer, wenn nichts da ist.", "",
     "CommRead(-1, 10) + '|'", "|"},
    {"CommWrite", "CommWrite(Kennung: Zahl, Text: Text)",
     "Sendet den Text über die Schnittstelle und liefert die Anzahl der gesendeten Zeichen; eine negative Zahl, "
     "wenn das Senden scheitert.", "",
     "CommWrite(-1, 'ATZ')", "-1"},
    {"CommIn", "CommIn(Kennung: Zahl)", "Liefert die Anzahl der empfangenen Zeichen, die noch nicht gelesen sind; 65535, wenn die Kennung keine "
     "geöffnete Schnittstelle ist.",
     "", "CommIn(-1)", "65535"},
    {"CommOut", "CommOut(Kennung: Zahl)", "Liefert die Anzahl der Zeichen, die noch zu senden sind; 65535 wie CommIn.", "",
     "CommOut(-1)", "65535"},
    {"CommState", "CommState(Kennung: Zahl)", "Liefert die Fehlerbits des letzten Zugriffs auf die Schnittstelle; 65535 wie CommIn.",
     "", "CommState(-1)", "65535"},
    // ---- Druckattribute --------------------------------------------------
    {"Bold", "Bold(Schalter: Zahl)",
     "Liefert das Steuerzeichen, das in der Ausgabe eines Datenbankjobs den Fettdruck einschaltet (Schalter "
     "ungleich 0) oder ausschaltet (0); es steht in einer Textzeile vor dem Text, der fett gedruckt wird.",
     "", "Asc(Bold(1))", "6"},
    {"Italic", "Italic(Schalter: Zahl)",
     "Liefert das Steuerzeichen, das in der Ausgabe eines Datenbankjobs den Kursivdruck einschaltet (Schalter "
     "ungleich 0) oder ausschaltet (0).",
     "", "Asc(Italic(0))", "12"},
};

// The examples over the sample project. A function that writes records
// does it on an empty copy of the orders' table that the example makes
// (KOPIE.DAT, whose field 4 is the quantity), never on the sample's data.
inline constexpr SampleRef kOnSample[] = {
    {"FSum", "FSum(KUNDEN.KundenNr, 1)", "1"},
    {"MemoStr", "LeftStr(MemoStr(KUNDEN.Bemerkung), 12)", "Rechnung bit"},
    {"MemoLen", "MemoLen(KUNDEN.Bemerkung)", "41"},
    {"ReadMemo",
     "CopyMemo(KUNDEN.Bemerkung, 'BEM.TXT'); ReadMemo(KUNDEN.Bemerkung, 'BEM.TXT', 1); MemoLen(KUNDEN.Bemerkung)",
     "82", "Das Beispiel hängt die Bemerkung des ersten Kunden ein zweites Mal an sie an: sie steht danach doppelt da."},
    {"CopyMemo", "CopyMemo(KUNDEN.Bemerkung, 'BEM.TXT'); GetSize('BEM.TXT')", "41"},
    {"Memo2Html", "Memo2Html(KUNDEN.Bemerkung, 'SEITE.HTM', 'http://server/'); IsFile('SEITE.HTM')", "1"},
    {"BlobSize", "BlobSize(KUNDEN.Foto)", "3128"},
    {"PlaySound", "PlaySound(KUNDEN.Foto)", "0"},
    {"LinkBlob", "ReadRec(KUNDEN, 2); LinkBlob(KUNDEN.Foto, 'FOTO.BMP'); GetLinkedFile(KUNDEN.Foto)", "FOTO.BMP",
     "Das Beispiel verknüpft die Datei FOTO.BMP mit dem Feld Foto des zweiten Kunden, der kein Foto hat."},
    {"EmbedBlob", "EmbedBlob(KUNDEN.Foto, 'FEHLT.BMP')", "0"},
    {"GetLinkedFile", "GetLinkedFile(KUNDEN.Foto) + '|'", "|"},
    {"IncField", "IncField(KUNDEN, 1); KundenNr", "2"},
    {"SetField",
     ".REPORT\n.PROLOG\n.LET n = NewTable(BESTELLUNGEN, 'KOPIE.DAT')\n.LET k = OpenDb('KOPIE.DAT')\n"
     ".LET x = SetField(k, 4, '12')\n$(GetField(k, 4))\n.SOLVE CloseDb(k)",
     "12", "Das Beispiel legt die leere Tabelle KOPIE.DAT im Ordner des Projekts an (ein zweiter Lauf legt sie neu "
     "an) und schließt sie wieder."},
    {"WriteRec",
     ".REPORT\n.PROLOG\n.LET n = NewTable(BESTELLUNGEN, 'KOPIE.DAT')\n.LET k = OpenDb('KOPIE.DAT')\n"
     ".LET x = SetField(k, 4, '12')\n.LET x = WriteRec(k, 1)\n$(FileSize(k)) $(GetField(k, 4))\n.SOLVE CloseDb(k)",
     "1 12",
     "Das Beispiel legt die Tabelle KOPIE.DAT im Ordner des Projekts an (ein zweiter Lauf legt sie neu an), schreibt "
     "einen Datensatz hinein und schließt sie wieder."},
    {"DelRec",
     ".REPORT\n.PROLOG\n.LET n = NewTable(BESTELLUNGEN, 'KOPIE.DAT')\n.LET k = OpenDb('KOPIE.DAT')\n"
     ".LET x = SetField(k, 4, '12')\n.LET x = WriteRec(k, 1)\n.LET x = DelRec(k, 1)\n$(FileSize(k))\n"
     ".SOLVE CloseDb(k)",
     "0",
     "Das Beispiel legt die Tabelle KOPIE.DAT im Ordner des Projekts an (ein zweiter Lauf legt sie neu an), schreibt "
     "einen Datensatz hinein, löscht ihn wieder und schließt die Tabelle."},
    {"ClearDat",
     ".REPORT\n.PROLOG\n.LET n = NewTable(BESTELLUNGEN, 'KOPIE.DAT')\n.LET k = OpenDb('KOPIE.DAT')\n"
     ".LET x = SetField(k, 4, '12')\n.LET x = WriteRec(k, 1)\n.LET x = ClearDat(k)\n$(FileSize(k))\n"
     ".SOLVE CloseDb(k)",
     "0",
     "Das Beispiel legt die Tabelle KOPIE.DAT im Ordner des Projekts an (ein zweiter Lauf legt sie neu an), schreibt "
     "einen Datensatz hinein, leert sie wieder und schließt sie."},
    {"NewTable",
     ".REPORT\n.PROLOG\n$(NewTable(KUNDEN, 'KUNDKOPI.DAT')) $(IsFile('KUNDKOPI.DAT'))\n"
     "$(NewTable(BESTELLUNGEN, 'KOPIE.DAT')) $(IsFile('KOPIE.DAT'))",
     "72 0\n0 1",
     "Das Beispiel legt die leere Tabelle KOPIE.DAT im Ordner des Projekts an, eine Kopie der Bestellungen; die Kopie von "
     "KUNDEN scheitert dort und legt nichts an."},
    {"SetAuto", "SetAuto(KUNDEN, 151)", "151"},
    // The project's folder holds the letter BRIEF.TXT of three lines.
    {"Reset", ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.LET z = ReadLn(f)\n.SOLVE Close(f)\n$(f): $(z)",
     "1: Guten Tag,"},
    {"Read", ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.LET z = ReadLn(f)\n.LET w = Read(f, 4)\n.SOLVE Close(f)\n$(w)",
     "Ihre"},
    {"ReadLn",
     ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.LET a = ReadLn(f)\n.LET b = ReadLn(f)\n.SOLVE Close(f)\n$(b)",
     "Ihre Bestellung ist unterwegs."},
    {"EoT", ".REPORT\n.PROLOG\n.LET f = Reset('BRIEF.TXT')\n.WHILE EoT(f) = 0\nGelesen: $(ReadLn(f))\n.END\n.SOLVE Close(f)",
     "Gelesen: Guten Tag,\nGelesen: Ihre Bestellung ist unterwegs.\nGelesen: Mit freundlichen Grüßen"},
    // TAppend appends to a copy of the letter, which it takes away again:
    // the letter stays as it is.
    {"TAppend",
     ".REPORT\n.PROLOG\n.LET c = CopyFile('BRIEF.TXT', 'ANTWORT.TXT')\n.LET f = TAppend('ANTWORT.TXT')\n"
     ".SOLVE Writeln(f, 'Ihr Versand')\n.SOLVE Close(f)\n$(GetSize('BRIEF.TXT')) $(GetSize('ANTWORT.TXT'))\n"
     ".SOLVE DelFile('ANTWORT.TXT')",
     "69 82"},
    {"MarkTable", "MarkTable(KUNDEN, WORTE, 'Skonto', '', '', 0, VOLLTEXT.REL); NMarks(KUNDEN)", "31"},
};

// The host command entries, keyed by the English names of the command table and shown with German
// calls. Examples assume the customers' form in the active data window, so commands that would
// otherwise stop with error 1003 find a window and run. Worked: ViewPage's "SeiteAnzeigen(1)"
// answers 1, the page shown. AppendLinkedRec answers 811 because the sample's automatic numbering
// has given out 810, which is not necessarily a record number.
inline constexpr CommandRef kCommands[] = {
    {"Cancel", "Beendet das aktive Datenfenster wie seine Schaltfläche Abbrechen: ein Formular, das StarteDialog zeigt, endet mit 2, ein Datenfenster schließt sich. Liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "Abbruch", ""},
    {"Run",
     "Druckt den Bericht oder führt den Datenbankjob aus, den der vollständige Name nennt, zum Druckziel; liefert "
     "nichts. Mit dem Druckziel 2 zeigt die Vorschau den Bericht, bis der Benutzer sie schließt.",
     "Ein Name, den das Projekt nicht kennt, hält das Programm mit dem Fehler \"Element oder Programm nicht gefunden\" an "
     "(Laufzeitfehler 1004). Der vollständige Name eines Elements ist der Name seiner Tabelle im Projekt, ein Punkt "
     "und sein Name, etwa 'KUNDEN.Kunde_suchen'.", "Drucken('KUNDEN.Kundenliste', 2)", ""},
    {"SetPrinter", "Wählt den Drucker der folgenden Ausdrucke und stellt ihn ein; liefert nichts.", "",
     "SetzeDrucker('QMK PDF', 1)", ""},
    {"SetTabTarget", "Legt das Ziel der Tabulatortaste fest; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "SetzeTabZiel(1, 3)", ""},
    {"SetKey", "Sendet die Zeichen nacheinander an das Fenster mit dem Eingabefokus; liefert nichts.", "",
     "SetzeTaste('Meier')", ""},
    {"ExecDialog",
     "Zeigt das Formular als Dialog über dem Datensatz mit der Satznummer (0: dem ersten) und wartet, bis der "
     "Benutzer ihn schließt. Liefert den Endcode des Dialogs: die Nummer der Schaltfläche, die ihn beendet hat (1 "
     "OK, 2 Abbrechen); -1, wenn schon ein Dialog läuft.",
     "Ein Name, den das Projekt nicht kennt, hält das Programm mit dem Fehler \"Element oder Programm nicht gefunden\" an "
     "(Laufzeitfehler 1004). Der vollständige Name eines Elements ist der Name seiner Tabelle im Projekt, ein Punkt "
     "und sein Name, etwa 'KUNDEN.Kunde_suchen'.", "StarteDialog('KUNDEN.Kunde_suchen', 1)", "1"},
    {"PlayMedia", "Spielt die Datei ohne zu warten, setzt eine angehaltene Wiedergabe fort; liefert nichts.", "",
     "MediumSpielen('GONG.WAV')", ""},
    {"PauseMedia", "Hält die Wiedergabe an oder setzt sie fort; liefert nichts.", "", "MediumPause", ""},
    {"StopMedia", "Beendet die Wiedergabe und schließt die Datei; liefert nichts.", "", "MediumStop", ""},
    {"BySelection",
     "Sucht im aktiven Datenfenster die Datensätze, die die Bedingung erfüllen. Art der Auswahl: 0 zeigt den "
     "ersten passenden Datensatz, 1 markiert alle passenden (und nimmt die alten Markierungen weg), 2 markiert sie "
     "dazu, 3 nimmt ihre Markierung weg. Liefert die Zahl der gefundenen Datensätze (bei 0 höchstens 1). Markiert "
     "die Art der Auswahl Datensätze, fragt das Programm danach \"... Datensätze gefunden. Nur die markierten "
     "anzeigen?\"; Ja zeigt nur noch die markierten. Rückfrage 1 nimmt Ja, ohne zu fragen; jede andere Zahl außer 0 "
     "fragt nicht und lässt die Ansicht, wie sie ist.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003)."
     " " "Eine Bedingung, die sich nicht übersetzen lässt, zeigt das Dialogfeld mit der Stelle des Fehlers und hält "
     "das Programm an (Laufzeitfehler 1004).", "MitBedingung('Ort = \"Hamburg\"')", "1"},
    {"DdeInitiate",
     "Liefert die Nummer der neuen Verbindung (1, 2, ...), die die anderen DDE-Befehle nehmen; -1, wenn der Server "
     "nicht antwortet.",
     "", "DdeÖffnen('QMKRUN32', 'Kunden')", "1"},
    {"DdeExecute", "Liefert 1, wenn das Kommando gesendet ist; -1 für eine unbekannte Verbindung.", "",
     "DdeAusführen(DdeÖffnen('QMKRUN32', 'Kunden'), '[NextRecord]')", "1"},
    {"DdePoke",
     "Liefert 1, wenn der Server die Daten annimmt, 0, wenn er sie ablehnt (der Dienst QMKRUN32 nimmt keine "
     "an); -1 für eine unbekannte Verbindung.",
     "",
     "DdeSchreiben(DdeÖffnen('QMKRUN32', 'Kunden'), 'Ort', 'Bonn')", "0"},
    {"DdeTerminate",
     "Schließt die Verbindung; ihre Nummer wird frei, die Nummern der anderen bleiben. Liefert nichts.", "",
     "DdeSchließen(DdeÖffnen('QMKRUN32', 'Kunden'))", ""},
    {"DdeRequest", "Liefert die Daten des Elements als Text; leer für eine unbekannte Verbindung.", "",
     "DdeAbfragen(DdeÖffnen('QMKRUN32', 'Kunden'), 'Name')", "Müller"},
    {"ActivateForm", "Zeigt das Formular in seinem Datenfenster und holt es nach vorn. Liefert 0, wenn es gezeigt wird, sonst -1.",
     "Ein Name, den das Projekt nicht kennt, hält das Programm mit dem Fehler \"Element oder Programm nicht gefunden\" an "
     "(Laufzeitfehler 1004). Der vollständige Name eines Elements ist der Name seiner Tabelle im Projekt, ein Punkt "
     "und sein Name, etwa 'KUNDEN.Kunde_suchen'.", "DatensätzeBearbeiten('KUNDEN.Kunden')", "0"},
    {"AppendLinkedRecs",
     "Öffnet das Formular der verknüpften Tabelle für neue Datensätze, die mit dem Datensatz des aktiven "
     "Datenfensters verknüpft sind; der Text wird als Kommentar gezeigt. Liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NeueVerknüpfteDatensätzeEingeben('BESTELLUNGEN', 'Neue Bestellungen des Kunden', 'Bestellungen')", ""},
    {"AppendRec", "Stellt das aktive Datenfenster auf die Eingabe eines neuen Datensatzes in der Formularsicht, zeigt den Text als Kommentar mit den Schaltflächen OK und Abbrechen und wartet, bis der Benutzer die Eingabe beendet. Liefert nach OK die Satznummer des Datensatzes, auf dem das Fenster dann steht (des neuen, wenn der Benutzer einen eingegeben hat), nach Abbrechen 0; die Eingabe ist dann verworfen.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NeuerDatensatz('Bitte den neuen Kunden eingeben')", "1"},
    {"AppendRecs", "Stellt das aktive Datenfenster auf die Eingabe neuer Datensätze in der Formularsicht, zeigt den Text als Kommentar mit der Schaltfläche OK und wartet, bis der Benutzer die Eingabe beendet. Liefert nach OK die Satznummer des Datensatzes, auf dem das Fenster dann steht (des zuletzt eingegebenen, wenn der Benutzer neue eingegeben hat), nach Abbrechen mit Alt+C 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NeueDatensätze('Bitte die neuen Kunden eingeben')", "1"},
    {"MarkRecs", "Zeigt das aktive Datenfenster in der Tabellensicht zum Markieren, den Text als Kommentar mit den Schaltflächen OK und Abbrechen, und wartet, bis der Benutzer die Auswahl beendet. Liefert nach OK die Satznummer des Datensatzes, auf dem das Fenster dann steht, nach Abbrechen 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "DatensätzeMarkieren('Bitte die Kunden markieren')", "1"},
    {"ChooseRec", "Zeigt das aktive Datenfenster in der Tabellensicht zur Wahl eines Datensatzes, den Text als Kommentar mit den Schaltflächen OK und Abbrechen, und wartet, bis der Benutzer die Wahl beendet. Liefert nach OK die Satznummer des gewählten Datensatzes, nach Abbrechen 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "DatensatzAuswählen('Bitte einen Kunden wählen')", "1"},
    {"EditRec", "Stellt das aktive Datenfenster in der Formularsicht auf Ändern des gezeigten Datensatzes, zeigt den Text als Kommentar mit den Schaltflächen OK und Abbrechen und wartet, bis der Benutzer die Eingabe beendet. Liefert nach OK die Satznummer des Datensatzes, dessen Änderung dann gespeichert ist, nach Abbrechen 0; die Änderung ist dann verworfen.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "DatensatzEditieren('Bitte den Kunden bearbeiten')", "1"},
    {"EditRecs", "Stellt das aktive Datenfenster in der Formularsicht auf Ändern, zeigt den Text als Kommentar mit der Schaltfläche OK und wartet, bis der Benutzer die Eingabe beendet. Liefert nach OK die Satznummer des Datensatzes, auf dem das Fenster dann steht, nach Abbrechen mit Alt+C 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "DatensätzeEditieren('Bitte die Kunden bearbeiten')", "1"},
    {"GetMode",
     "Liefert den Modus des aktiven Datenfensters als Zahl: 0 Betrachten, 1 Ändern; weitere Zahlen für die "
     "anderen Modi.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "GibModus", "0"},
    {"GetView", "Liefert die Sicht des aktiven Datenfensters: 1 die Formularsicht, 2 die Tabellensicht.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "GibSicht", "1"},
    {"HideWait", "Schließt das Wartefenster, das WartenStart zeigt; liefert nichts.", "", "WartenStop", ""},
    {"CloseWnd", "Schließt das aktive Datenfenster; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Schließen", ""},
    {"OpenForm", "Öffnet das Formular in einem Datenfenster. Liefert 0, wenn das Formular offen ist, sonst -1.",
     "Ein Name, den das Projekt nicht kennt, hält das Programm mit dem Fehler \"Element oder Programm nicht gefunden\" an "
     "(Laufzeitfehler 1004). Der vollständige Name eines Elements ist der Name seiner Tabelle im Projekt, ein Punkt "
     "und sein Name, etwa 'KUNDEN.Kunde_suchen'.", "FormularÖffnen('ARTIKEL.Artikel')", "0"},
    {"Refresh", "Zeigt den Datensatz des aktiven Datenfensters neu, wie ihn die Tabelle hält; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Auffrischen", ""},
    {"SetSortOrder", "Zeigt die Datensätze des aktiven Datenfensters in der Sortierung des Index; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Sortierung('ORTE.IND', 0)", ""},
    {"SetView",
     "Zeigt das aktive Datenfenster in der Sicht: 1 die Formularsicht, 2 die Tabellensicht, 0 wechselt. Liefert "
     "nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "SetzeSicht(2)", ""},
    {"ShowRec", "Zeigt im aktiven Datenfenster den Datensatz mit der Satznummer; liefert seine Nummer.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "DatensatzAnzeigen(2)", "2"},
    {"ShowWait", "Zeigt das Wartefenster mit dem Text oder ändert seinen Text; liefert nichts.", "",
     "WartenStart('Bitte warten ...')", ""},
    {"ViewLinkedRecs",
     "Zeigt die Datensätze der verknüpften Tabelle, die mit dem Datensatz des aktiven Datenfensters verknüpft "
     "sind, in einem Datenfenster; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "VerknüpfteDatensätze('BESTELLUNGEN', 0)", ""},
    {"ViewPage",
     "Zeigt die Seite des Formulars (1 die erste; -4 die erste, -3 die vorige, -2 die nächste, -1 die letzte). "
     "Liefert die Nummer der gezeigten Seite.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "SeiteAnzeigen(1)", "1"},
    {"ViewRec", "Zeigt den Datensatz des aktiven Datenfensters in der Formularsicht zum Betrachten, den Text als Kommentar mit der Schaltfläche OK, und wartet, bis der Benutzer sie drückt. Liefert nach OK die Satznummer des Datensatzes, nach Abbrechen mit Alt+C 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "DatensatzBetrachten('Der Kunde')", "1"},
    {"ViewRecs", "Zeigt die Datensätze des aktiven Datenfensters in der Formularsicht zum Betrachten und Blättern, den Text als Kommentar mit der Schaltfläche OK, und wartet, bis der Benutzer sie drückt. Liefert nach OK die Satznummer des Datensatzes, auf dem das Fenster dann steht, nach Abbrechen mit Alt+C 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "DatensätzeBetrachten('Die Kunden')", "1"},
    {"RemoveAllStars", "Entfernt alle Markierungen der Tabelle des aktiven Datenfensters; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "AlleMarkierungenEntfernen(1)", ""},
    {"ViewFirstPage", "Zeigt die erste Seite des Formulars; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "AnDenAnfangBlättern", ""},
    {"ViewLastPage", "Zeigt die letzte Seite des Formulars; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "AnDasEndeBlättern", ""},
    {"TopOfTable", "Zeigt den ersten Datensatz der Sortierung; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "AnfangDerTabelle", ""},
    {"ModifyRecords", "Schaltet das aktive Datenfenster auf Ändern um oder zurück; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "DatensätzeÄndern", ""},
    {"DeleteRecord", "Löscht den gezeigten Datensatz, mit 0 erst nach einer Nachfrage; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "DatensatzLöschen(1)", ""},
    {"SetupPrinter", "Zeigt das Dialogfeld zum Einrichten des Druckers; liefert nichts.", "", "DruckerEinrichten",
     ""},
    {"BottomOfTable", "Zeigt den letzten Datensatz der Sortierung; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "EndeDerTabelle", ""},
    {"ReplaceFields",
     "Weist in jedem Datensatz, der die Bedingung erfüllt, den Feldern die Werte der Zuweisungen zu (Feld := "
     "Ausdruck, mehrere durch \",\" getrennt) und meldet, in wie vielen Datensätzen; liefert nichts. Beide "
     "Parameter sind Texte: die Bedingung etwa 'KundenNr = 1', die Zuweisung 'Ort := \"Bonn\"'.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003)."
     " Eine Auswahl oder Zuweisung, die sich nicht übersetzen lässt, zeigt das Dialogfeld mit der Stelle des "
     "Fehlers; das Programm läuft danach weiter.",
     "Ersetzen('KundenNr = 1', 'Ort := \"Bonn\"')", ""},
    {"Coupling", "Schaltet die Kopplung des aktiven Datenfensters um; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Kopplung", ""},
    {"DeleteStars", "Löscht die markierten Datensätze, mit 0 erst nach einer Nachfrage; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "MarkierteDatensätzeLöschen(1)", ""},
    {"RemoveStar", "Entfernt die Markierung des gezeigten Datensatzes; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "MarkierungEntfernen", ""},
    {"PutStar", "Markiert den gezeigten Datensatz; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "MarkierungSetzen", ""},
    {"MasterPassword", "Zeigt das Dialogfeld für das Master-Passwort; liefert nichts.", "", "Master-Paßwort", ""},
    {"NextStar", "Zeigt den nächsten markierten Datensatz; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NächsteMarkierung", ""},
    {"NextRecord", "Zeigt den nächsten Datensatz; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NächsterDatensatz", ""},
    {"AppendNewRecords", "Schaltet das aktive Datenfenster auf Eingeben neuer Datensätze um; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NeueDatensätzeEingeben", ""},
    {"Find", "Zeigt den ersten Datensatz, dessen Schlüssel im Index mit dem Schlüsselanfang beginnt; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Suchen('NAMEN.IND', 'Becker')", ""},
    {"PrevStar", "Zeigt den vorigen markierten Datensatz; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "VorherigeMarkierung", ""},
    {"PrevRecord", "Zeigt den vorigen Datensatz; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "VorherigerDatensatz", ""},
    {"ViewNextPage", "Zeigt die nächste Seite des Formulars; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "WeiterBlättern", ""},
    {"FindNext",
     "Setzt die letzte Suche mit Bedingung fort und zeigt den nächsten passenden Datensatz; liefert nichts.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Weitersuchen", ""},
    {"ViewPrevPage", "Zeigt die vorige Seite des Formulars; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Zurückblättern", ""},
    {"CopyStrToClipboard", "Ersetzt den Inhalt der Zwischenablage durch den Text; liefert nichts.", "",
     "TextInZwischenablage('Meier, Bonn')", ""},
    {"AddStrToClipboard", "Hängt den Text an den Text der Zwischenablage an; liefert nichts.", "",
     "TextZurZwischenablage(', Köln')", ""},
    {"FindDataWnd",
     "Liefert das Datenfenster der Tabelle als Objekt, dessen Befehle ein Programm mit einem Punkt aufruft; 0, wenn "
     "kein Datenfenster die Tabelle zeigt.",
     "",
     ".REPORT\n.PROLOG\n.VARDEF f: OBJECT\n.SOLVE f := DatenfensterSuchen('KUNDEN', '')\n.SOLVE f.DatensatzAnzeigen(3)\nKunde $(Name)",
     "Kunde Schulz"},
    {"Execute",
     "Startet die Kommandozeile als Programm; mit Warten = 1 erst, wenn das Programm beendet ist. Liefert 0.",
     "Eine Kommandozeile, die sich nicht starten lässt, hält das Programm mit dem Fehler \"Element oder Programm nicht gefunden\" an (Laufzeitfehler 1004).", "Ausführen('cp BESTLIST.JOB BESTLIST.BAK', 1)", "0"},
    {"OpenReport",
     "Lädt den Bericht, den der vollständige Name nennt, für DokumentDrucken, das ihn druckt; den Namen eines "
     "Formulars öffnet es in seinem Datenfenster. Liefert kein Objekt, mit dem ein Programm weiterarbeiten könnte, "
     "sondern nichts.", "Ein Name, den das Projekt nicht kennt, hält das Programm mit dem Fehler \"Element oder Programm nicht gefunden\" an "
     "(Laufzeitfehler 1004). Der vollständige Name eines Elements ist der Name seiner Tabelle im Projekt, ein Punkt "
     "und sein Name, etwa 'KUNDEN.Kunde_suchen'.",
     "ReportÖffnen('KUNDEN.Kundenliste')", ""},
    {"Dial", "Wählt die Nummer über das Modem; liefert nichts.", "", "Wählen('0228 123456', 'Meier')", ""},
    {"EndProg", "Schließt das Hauptfenster, als hätte der Benutzer das Programm beendet; liefert nichts.", "",
     "ProgrammBeenden", ""},
    {"ExecModal",
     "Führt das Formular des aktiven Datenfensters modal aus, wenn die Zahl negativ ist: der Benutzer arbeitet "
     "darin, bis er mit \"Ok\" oder \"Abbrechen\" der Leiste unter dem Formular endet, die den Kommentar zeigt, "
     "oder mit Alt+O (OK) oder Alt+C (Abbrechen). Liefert 1 nach OK, 0 nach Abbrechen; mit einer Zahl ab 0 läuft "
     "nichts und es liefert 0.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "ModalAusführen('Bitte prüfen', -1)", "1"},
    {"Attach", "Verbindet das Datenfenster wieder mit seiner Tabelle; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Verbinden", ""},
    {"PrintDocument",
     "Druckt den Bericht, den ReportÖffnen geladen hat, zum Druckziel und gibt ihn frei; liefert nichts. Mit dem "
     "Druckziel 2 zeigt die Vorschau den Bericht, bis der Benutzer sie schließt. Rufen Sie DokumentDrucken in einer "
     "Prozedur eines Moduls auf (über das Menü \"Module\" oder eine Schaltfläche eines Formulars), wie im "
     "Beispiel. Ein Datenbankjob, den das Menü \"Drucken\" ausführt, ist selbst ein Ausdruck, und während ein "
     "Ausdruck läuft, beginnt das Programm keinen zweiten: es meldet \"Drucken nicht möglich.\", druckt den "
     "Bericht nicht und setzt den Job doch fort, denn auch dann liefert DokumentDrucken nichts. Dasselbe gilt für "
     "Drucken.",
     "Ohne geladenen Bericht hält das Programm mit dem Fehler \"Objekt unterstützt diese Prozedur nicht\" an (Laufzeitfehler 1002).",
     "ReportÖffnen('KUNDEN.Kundenliste'); DokumentDrucken(2)", ""},
    {"Activate", "Aktiviert das Datenfenster; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Aktivieren(1)", ""},
    {"Use", "Macht die Tabelle des Datenfensters zur aktiven Tabelle; liefert nichts.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "Benutzen", ""},
    {"GetSessionId", "Liefert im Programm immer 1.", "", "GibSitzungsNr", "1"},
    {"CgiEnableSession", "Ohne Wirkung im Programm; liefert nichts.", "", "CgiSitzung(1)", ""},
    {"ChoosePicture",
     "Liefert 1, wenn ein Bild gewählt ist (sein Dateiname steht dann in T-Eingabe), 2 bei Abbrechen. Bildtypen, "
     "addiert: 2 BMP, 4 PCX, 8 WAV, 16 WMF, 32 GIF, 64 JPEG; 0 bedeutet GIF und JPEG.",
     "", "BildAuswählen('Bild wählen', 0)", "2"},
    {"ImportRecords", "Zeigt den Import-Pfadfinder für die Tabelle des aktiven Datenfensters; liefert 0.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "DatensätzeImportieren", "0"},
    {"SetOutputFile",
     "Setzt die Ausgabedatei der folgenden Ausdrucke in eine Datei; liefert nichts. Format: 1 Druckerdaten, 2 "
     "DOS-Text, 3 Windows-Text, 4 HTML-Seite; 0 behält das Format.",
     "", "SetzeAusgabeDatei('LISTE.HTM', 4)", ""},
    {"GetCompleteName", "Liefert den Namen des Formulars im aktiven Datenfenster als Text, den Namen seines Programms, wenn es eines hat.", "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).",
     "GibVollständigenNamen", "KUNDEN"},
    {"GetCompleteObjectName",
     "Liefert den vollständigen Namen des Objekts als Text: für ein Element des Projekts, das ein Programm mit dem "
     "Namen seiner Tabelle, einem Punkt und seinem Namen nennt, eben diesen Namen.",
     "", "GibVollständigenObjektNamen(KUNDEN.Kundenliste)", "KUNDEN.Kundenliste"},
    {"GetFileName",
     "Liefert den Dateinamen des Objekts als Text: für ein Element des Projekts (etwa KUNDEN.Kundenliste) den Namen "
     "seiner Datei.",
     "", "GibDateiNamen(KUNDEN.Kundenliste)", "KUNDLIST.BER"},
    {"Message",
     "Liefert die gedrückte Schaltfläche: 1 OK, 2 Abbrechen, 6 Ja, 7 Nein; -1 ohne Mitteilung für andere "
     "Schaltflächen-Nummern.",
     "", "Mitteilung('Daten gespeichert.', 'Hinweis', 0)", "1"},
    {"ChooseFile",
     "Liefert 1, wenn eine Datei gewählt ist (ihr Pfad steht dann in T-Eingabe), sonst 0. T-Eingabe gibt auch den "
     "vorgeschlagenen Namen vor.",
     "", "DateiAuswählen('Datei öffnen', 'Datenbankjobs (*.JOB)|*.JOB')", "1"},
    {"Input",
     "Liefert 1, wenn der Benutzer OK gewählt hat (der Text steht dann in T-Eingabe), sonst 0. T-Eingabe gibt auch "
     "den vorgeschlagenen Text vor; Optionen 1 verbirgt die Eingabe wie bei einem Passwort.",
     "", "Eingeben('Name des Kunden:', 'Suchen', 0)", "1"},
    {"Beep",
     "Spielt den Ton der Nummer: -1 (Normal) und 0 spielen beide den Standardton, jede andere Nummer den Ton, den "
     "die Systemsteuerung ihr gibt. Liefert 0.",
     "", "Piepsen(0)", "0"},
    {"TerminateSession", "Ohne Wirkung im Programm; liefert nichts.", "", "SitzungBeenden", ""},
    {"ChooseFolder",
     "Liefert 1, wenn ein Ordner gewählt ist (er steht dann mit einem \\ am Ende in T-Eingabe), sonst 0.", "",
     "OrdnerAuswählen('Ordner für die Ausgabe')", "1"},
    {"AppendLinkedRec",
     "Öffnet das Formular der verknüpften Tabelle für einen neuen Datensatz, der mit dem Datensatz des aktiven "
     "Datenfensters verknüpft ist; der Text wird als Kommentar gezeigt, mit den Schaltflächen OK und Abbrechen. "
     "Liefert nach OK die laufende Nummer des neuen Datensatzes, nach Abbrechen 0. Die laufende Nummer ist der Wert, "
     "den die Tabelle dem neuen Datensatz in ihrem Feld mit automatischer Nummer gibt: jeder neue Datensatz bekommt "
     "die Nummer nach der höchsten, die sie je vergeben hat, auch wenn Datensätze gelöscht wurden; sie ist also "
     "nicht seine Satznummer. Im Beispiel ist es die Bestellnummer: das Formular Bestellungen zeigt sie im Feld BestellNr, "
     "das Formular Kunden in der Liste der Bestellungen in der Spalte Nr. Die Beispieldaten haben 810 Bestellungen, "
     "die neue bekommt 811.",
     "Ohne aktives Datenfenster hält das Programm mit dem Fehler \"Prozedur konnte nicht ausgeführt werden\" an (Laufzeitfehler 1003).", "NeuenVerknüpftenDatensatzEingeben('BESTELLUNGEN', 'Eine neue Bestellung', 'Bestellungen')", "811"},
    {"Trace", "Zeigt den Text in einer Mitteilung mit dem Titel \"Trace\"; liefert nichts.", "",
     "Trace('Schritt 1 erreicht')", ""},
    {"CreateSession", "Ohne Wirkung im Programm; liefert 0.", "", "SitzungEinrichten", "0"},
    {"ConfirmSession", "Ohne Wirkung im Programm; liefert nichts.", "", "SitzungBestätigen", ""},
    {"GetCurrentPrinter", "Liefert den Namen des Druckers der folgenden Ausdrucke als Text.", "",
     "GibAktuellenDrucker", "QMK PDF"},
};

// The language topics, each with its own job over the example table. Their results rely on the
// table's two records in order. Worked from LUMO_SUMMEN: UMSATZ 1200.5 and 80 give Sum 1280,5,
// printed " 1280,50" with ":8:2", Count 2 and Mean 640,25. Only the first record has UMSATZ > 100,
// so its line shows "1 1" and the second "0 0".
inline constexpr LanguageTopic kLanguage[] = {
    {"LUMO_AUFBAU", "Aufbau eines Datenbankjobs und eines Programms",
     "Aufbau; Datenbankjob; Programm; Modul; Kommentar; Zeile; Anweisung; .REPORT; .LETTER; .SERIENBRIEF; .PROLOG; "
     ".PROLOGUE; .DATA; .DATEN; .EPILOG; .EPILOGUE; .LET; .VAR; .SOLVE; .DO; $; Format; L_Form; R_Form; C_Form; "
     "Nachkommastellen",
     "Ein Datenbankjob ist ein Text, Zeile für Zeile. Was er ausgibt, steht als Textzeile da; Anweisungen beginnen "
     "mit einem Punkt in der ersten Spalte. Ein Programm (ein Modul) ist derselbe Text ohne "
     "den Punkt: seine Anweisungen stehen ab der ersten Spalte.\n\n"
     "! Die Arten der Zeilen\n"
     "- Eine Zeile, die mit \"..\" beginnt, ist ein Kommentar.\n"
     "- .REPORT (eine Liste) oder .LETTER (.SERIENBRIEF, ein Brief je Datensatz) legt die Art des Jobs fest.\n"
     "- .PROLOG (auch .PROLOGUE) leitet ein, was vor den Datensätzen ausgegeben wird, .DATA (.DATEN) was für jeden "
     "Datensatz, .EPILOG (.EPILOGUE) was danach kommt. Weitere Abschnitte stehen unter [Abschnitte, Tabellen und "
     "Schriften im Datenbankjob|LUMO_TABELLEN].\n"
     "- Der Job liest die Datensätze der Tabellen, deren Felder er nennt: ein .DATA-Abschnitt, der kein Feld nennt "
     "(nur Text, Variablen oder Funktionen ohne Feld), läuft für keinen Datensatz und gibt nichts aus. Nennen Sie "
     "ein Feld (.SOLVE KundenNr genügt) oder die Tabelle mit .RELATION KUNDEN in .PROLOG.\n"
     "- Eine Textzeile wird ausgegeben, wie sie steht; $(...) setzt darin Werte ein (unten). $$ gibt ein $ aus.\n"
     "- ?Bedingung/Text gibt den Text nur aus, wenn die Bedingung gilt.\n"
     "- .LET Variable = Ausdruck (auch .VAR) weist einer Variablen einen Wert zu; eine neue Variable entsteht dabei. Kürzer "
     "schreibt man dasselbe mit einem Ausrufezeichen in der ersten Spalte statt \".LET \".\n"
     "- .SOLVE Ausdruck (auch .DO) führt einen Ausdruck aus und gibt nichts aus: eine Zuweisung mit := (auch an "
     "ein Element eines Arrays, .SOLVE a[1] := 5), den Aufruf eines Befehls oder einer Prozedur ohne Ergebnis "
     "(.SOLVE Zaehlen). Mehrere Ausdrücke trennt \";\"; sie laufen nacheinander. Anders als .LET legt .SOLVE keine "
     "Variable an.\n"
     "- Eine Zeile mit einem Punkt und zwei Buchstaben ist ein Punktbefehl, etwa .PL 72 (die Seitenlänge).\n\n"
     "In einem Programm stehen dieselben Anweisungen ohne Punkt; USES Modul nimmt die Prozeduren eines anderen "
     "Moduls hinzu, INCLUDE Datei fügt einen Text ein.\n\n"
     "! Was in $(...) stehen kann\n"
     "Eine Textzeile ist eine Druckzeile: was in $(...) steht, sind Posten, die nacheinander ausgegeben werden, "
     "jeder mit seinem eigenen Format. Ein Posten ist ein Feld ($(NAME), $(KUNDEN.ORT)), eine Variable, ein Text in "
     "Anführungszeichen oder der Aufruf einer Funktion, eines Befehls oder einer Prozedur. $NAME ohne Klammern ist "
     "dasselbe wie $(NAME).\n\n"
     "- :Breite oder :Breite:Stellen hinter einem Posten setzt ihn rechtsbündig in diese Breite.\n"
     "- L_Form n (auch L n), R_Form n (auch R n) und C_Form n hinter einem Posten setzen ihn linksbündig, "
     "rechtsbündig oder zentriert in n Stellen.\n"
     "- + zwischen zwei Posten hängt den zweiten ohne Leerzeichen an, ein Komma mit \", \". Das + rechnet hier "
     "nicht: $(MakeDir('LEER') + RemDir('LEER')) gibt die beiden Ergebnisse hintereinander aus, 00.\n"
     "- Eine Zahl, -, * und / sind keine Posten: $(1 + 2) hält den Job mit dem Fehler 45 \"Illegales Zeichen\" an.\n"
     "- $(Exists(Bedingung)) (auch EsGibt, Sub) ist in einer Textzeile kein Wert, sondern ein Unterbericht über "
     "die verknüpften Datensätze: es gibt dort nichts aus, für keinen Datensatz. Den Wert 1 oder 0 zeigt "
     "$(Str(Exists(Bedingung))) oder eine Variable (.LET e = Exists(Bedingung), dann $(e)); ?Exists(Bedingung)/Text "
     "gibt den Text aus, wenn ein Datensatz die Bedingung erfüllt.\n\n"
     "! Wie eine Zahl erscheint\n"
     "Ohne Format erscheint eine Zahl in einer Textzeile ohne Nachkommastellen, auf eine ganze Zahl gerundet: "
     "hat die Variable x den Wert 7.25, gibt $(x) 7 aus. Erst ein Format zeigt die Nachkommastellen: "
     "$(x:6:2) gibt 7,25 rechtsbündig in 6 Stellen aus, mit dem eingestellten Dezimalzeichen. Str(x, 1, 2) "
     "liefert denselben Text ohne führende Leerzeichen. Eine DDE-Abfrage, die einen Ausdruck statt eines Feldes "
     "nennt, liefert eine Zahl ebenso ohne Nachkommastellen (DdeAbfragen(k, 'Abs(-7.5)') liefert 8), mit "
     "Str(Abs(-7.5), 1, 1) dagegen 7,5; ein Feld liefert sie, wie seine Spalte sie zeigt. Die Beispiele der "
     "Funktionen nennen zu einem Ergebnis mit Nachkommastellen das Format, das es so zeigt.\n\n"
     "Eine Rechnung steht deshalb vorher in einer Variablen (.LET summe = 1 + 2, dann $(summe)) oder in den "
     "Klammern einer Funktion, die sie ganz ausrechnet, etwa $(Str(1 + 2)). Das Beispiel zeigt beides.",
     ".REPORT\n.. Eine Liste der Kunden\n.PROLOG\nKunden\n.LET summe = 1 + 2\n$(summe) = $(Str(1 + 2)) = "
     "$('1' + '2')\n.LET x = 7.25\n$(x) $(x:6:2) $(Str(x, 1, 2))\n|$(NAME L_Form 8)|$(NAME R_Form 8)|$(NAME C_Form 8)|\n.DATA\n$(NAME) in $(ORT), $(NAME, ORT)\n"
     ".EPILOG\nEnde der Liste",
     "Kunden\n3 = 3 = 12\n7   7,25 7,25\n|Meier   |   Meier| Meier  |\nMeier in Bonn, Meier, Bonn\nSchulz in Köln, Schulz, Köln\nEnde der "
     "Liste"},
    {"LUMO_AUSDRUECKE", "Ausdrücke: Werte, Operatoren und Vergleiche",
     "Ausdruck; Operator; Vergleich; Konstante; und; and; oder; Or; nicht; Not; Like; wie; Mod; Div; von; bis; "
     "upto; in; Alles; Less; Kleiner; Equal; ist; Not_Equal; ungleich; From; Ab; Greater; Größer; Has; Hat; "
     "Enthält; similar; Ähnlich",
     "Ein Ausdruck verbindet Werte durch Operatoren. Werte sind Zahlen (1200.5, mit Punkt), Texte in einfachen "
     "Anführungszeichen ('Bonn'), Datumsangaben (24.12.2026), Uhrzeiten (12:30), Felder (NAME oder KUNDEN.NAME), "
     "Variablen und Aufrufe von Funktionen.\n\n"
     "! Operatoren\n"
     "- + - * / rechnen; + hängt auch Texte aneinander. Div teilt ganzzahlig, Mod liefert den Rest.\n"
     "- = <> < > <= >= vergleichen. Ein Vergleich steht in einer Bedingung: hinter IF, ELSIF, WHILE und UNTIL, in "
     "einer ?-Zeile und in einer Suchbedingung. Ja und Nein stehen für 1 und 0.\n"
     "- und, oder und nicht (and, or, not) verbinden Vergleiche.\n"
     "- Like (wie) vergleicht mit einem Muster mit * und ?, Has (Enthält) sucht einen Teiltext, similar "
     "(Ähnlich) vergleicht nach dem Klang.\n"
     "- Feld von a bis b (upto statt bis) prüft einen Bereich, Feld in ['a', 'b'] eine Liste; Wert in Alles "
     "prüft, ob ein Textfeld des Datensatzes zum Muster passt.\n"
     "- Die Vergleiche haben auch Namen: Less (Kleiner) für <, Equal (ist) für =, Not_Equal (ungleich) für <>, "
     "From (Ab) für >=, Greater (Größer) für >, Has (Hat, Enthält) sucht einen Teiltext.\n"
     "- := weist in einem Ausdruck einer Variablen einen Wert zu; Ausdrücke, durch \";\" getrennt, laufen "
     "nacheinander, der letzte gibt den Wert.",
     ".REPORT\n.PROLOG\n.LET d = 17 Div 5\n.LET m = 17 Mod 5\n.LET r = 2 + 3 * 4\n$(d) $(m) $(r) $('Bon' + 'n')\n.DATA\n?ORT = 'Bonn'/$(NAME)",
     "3 2 14 Bonn\nMeier"},
    {"LUMO_DEKLARATIONEN", "Deklarationen: Variablen, Arrays und Konstanten",
     "Deklaration; Variable; .VARDEF; .CONST; .DEF; Array; REAL; STRING; INTEGER; TBITS; MARKS",
     "Eine Variable entsteht mit ihrer ersten Zuweisung oder mit einer Deklaration .VARDEF Name: Typ. Die Typen "
     "sind REAL (eine Zahl, auch NUMBER), INTEGER (eine ganze Zahl), STRING (ein Text), TBITS (ein Bit-Array) und "
     "MARKS (Markierungen); ein Array hat seine obere Grenze in eckigen Klammern, etwa REAL[9] mit den Elementen 0 "
     "bis 9.\n\n"
     "- .CONST Name = Wert; legt eine Konstante fest, der nichts zugewiesen werden kann.\n"
     "- .DEF Name = Ausdruck legt einen Ausdruck fest, der bei jedem Lesen neu berechnet wird.\n"
     "- Eine Variable, die in einer Prozedur deklariert ist, gilt nur dort.",
     ".REPORT\n.PROLOG\n.VARDEF preise: REAL[2]\n.CONST mwst = 19;\n.SOLVE preise[1] := 100\n.SOLVE preise[2] := 50\n.LET summe = "
     "preise[1] + preise[2]\n$(summe) plus $(mwst) Prozent",
     "150 plus 19 Prozent"},
    {"LUMO_BEDINGUNGEN", "Bedingungen: IF, ELSIF, ELSE und END",
     "Bedingung; .IF; .FALLS; .ELSIF; .ANDERNFALLS; .ELSE; .SONST; .END; .ENDE",
     "IF Bedingung (FALLS) führt die folgenden Zeilen nur aus, wenn die Bedingung gilt. ELSIF Bedingung "
     "(ANDERNFALLS) prüft eine weitere Bedingung, wenn die vorigen nicht galten; ELSE (SONST) leitet ein, was sonst "
     "geschieht. END (ENDE) schließt die Bedingung ab. Bedingungen können ineinander stehen.",
     ".REPORT\n.DATA\n.IF UMSATZ > 1000\n$(NAME): großer Kunde\n.ELSIF UMSATZ > 100\n$(NAME): mittlerer "
     "Kunde\n.ELSE\n$(NAME): kleiner Kunde\n.END",
     "Meier: großer Kunde\nSchulz: kleiner Kunde"},
    {"LUMO_SCHLEIFEN", "Schleifen: WHILE und REPEAT",
     "Schleife; .WHILE; .SOLANGE; .REPEAT; .WIEDERHOLE; .UNTIL; .BIS; .EXIT",
     "WHILE Bedingung (SOLANGE) wiederholt die Zeilen bis END, solange die Bedingung gilt; gilt sie schon am "
     "Anfang nicht, laufen sie gar nicht. REPEAT (WIEDERHOLE) wiederholt die Zeilen bis UNTIL Bedingung (BIS), "
     "bis die Bedingung gilt; sie laufen mindestens einmal. Ein Programm muss in der Schleife etwas ändern, damit "
     "sie endet; Strg+U bricht einen Datenbankjob ab. EXIT beendet den Job oder das Programm an seiner Stelle, "
     "auch mitten in einer Schleife.",
     ".REPORT\n.PROLOG\n.LET n = 0\n.WHILE n < 3\n.LET n = n + 1\nRunde $(n)\n.END\n.REPEAT\n.LET n = n - 1\n.UNTIL n = "
     "0\nZurück bei $(n)",
     "Runde 1\nRunde 2\nRunde 3\nZurück bei 0"},
    {"LUMO_PROZEDUREN", "Prozeduren: PROCEDURE, RETURN und ENDPROC",
     "Prozedur; .PROCEDURE; .PROZEDUR; .RETURN; .ENDPROC; .ENDPROZ; VAR; Parameter",
     "PROCEDURE Name(Parameter: Typ; ...): Ergebnistyp (PROZEDUR) beginnt eine Prozedur, ENDPROC (ENDPROZ) "
     "beendet sie. Die Parameter sind durch \";\" getrennt; VAR vor einem Parameter übergibt die Variable selbst, "
     "sodass die Prozedur sie ändern kann. RETURN Ausdruck beendet die Prozedur mit ihrem Ergebnis. Aufgerufen "
     "wird eine Prozedur wie eine Funktion, mit ihren Argumenten durch \",\" getrennt. Die Prozeduren eines Moduls "
     "ruft auch ein Formular oder ein Menü des Projekts auf.\n\n"
     "Eine Prozedur ohne Ergebnistyp liefert keinen Wert; ihr Aufruf ist eine Anweisung für sich: in einem "
     "Datenbankjob hinter .SOLVE (.SOLVE Zaehlen), in einem Modul als Zeile für sich (Zaehlen). Das Beispiel "
     "zählt so die Kunden.",
     ".REPORT\n.PROLOG\n.LET n = 0\n.PROCEDURE Brutto(netto: REAL): REAL\n.RETURN netto * 1.19\n.ENDPROC\n"
     ".PROCEDURE Zaehlen\n.SOLVE n := n + 1\n.ENDPROC\n.DATA\n.SOLVE Zaehlen\n$(n). $(NAME) $(Brutto(UMSATZ):8:2)",
     "1. Meier  1428,60\n2. Schulz    95,20"},
    {"LUMO_MODULE", "Programme und Module: Moduldateien, USES und INCLUDE",
     "Modul; Programm; .MODULE; .USES; .INCLUDE; .DLLPROC; LIBRARY; Programmdatei; Moduldatei",
     "Ein Programm steht in einer Moduldatei, einer Textdatei mit der Endung .MOD. Ihre Zeilen stehen ohne Punkt am "
     "Anfang; Einrückungen sind erlaubt. Eine Zeile, die mit \"..\" beginnt, ist ein Kommentar. Die Datei enthält:\n\n"
     "- Deklarationen: VARDEF Name: Typ und CONST Name = Wert; (mit dem \";\").\n"
     "- Prozeduren: die Zeile PROCEDURE Name(Parameter): Ergebnistyp, die Zeilen ihres Rumpfs und ENDPROC.\n"
     "- USES, INCLUDE und DLLPROC (unten).\n\n"
     "Im Rumpf einer Prozedur stehen die Anweisungen eines Datenbankjobs ohne Punkt (IF, WHILE, RETURN, ...) und "
     "Zeilen ohne Schlüsselwort: Ausdrücke, also Zuweisungen mit :=, Aufrufe von Funktionen und Befehlen und "
     "Aufrufe von Prozeduren ohne Ergebnis. Eine Zeile mit einem Ausdruck braucht kein Satzzeichen; mehrere "
     "Ausdrücke in einer Zeile trennt \";\". Hinter der Zeile PROCEDURE und hinter ENDPROC darf ein \";\" stehen, "
     "wie in der Moduldatei KUNDEN.MOD des Beispielprojekts. Die Zeile MODULE ist nicht nötig; steht sie da, dann "
     "nur als erste Zeile (sonst ist sie der Fehler 86).\n\n"
     "- USES Name nimmt die Prozeduren und Variablen des Moduls Name.MOD hinzu; es wird im Ordner des Jobs und in "
     "dessen Unterordner lib gesucht.\n"
     "- INCLUDE Datei fügt den Text einer Datei an dieser Stelle ein.\n"
     "- DLLPROC Name(Parameter): Typ library \"Datei\"; deklariert eine Funktion einer anderen Bibliothek, die "
     "das Programm dann wie eine eigene aufruft.\n\n"
     "Wie ein Projekt ein Modul ausführt und wann eine Änderung wirkt, steht unter [Eigene Programme und "
     "Datenbankjobs ausführen|LUMO_EIGENE].",
     ".REPORT\n.PROLOG\n.USES rechnen\n.SOLVE Zuruecksetzen\n.DATA\n.SOLVE Zaehlen\n$(gezaehlt). $(NAME) "
     "$(Netto(UMSATZ):8:2)",
     "1. Meier  1008,82\n2. Schulz    67,23",
     ".. Rechnungen für die Kundenliste\nCONST satz = 1.19;\nVARDEF gezaehlt: REAL\nPROCEDURE Netto(brutto: REAL): "
     "REAL;\n  RETURN brutto / satz\nENDPROC;\nPROCEDURE Zaehlen;\n  gezaehlt := gezaehlt + 1\nENDPROC;\n"
     "PROCEDURE Zuruecksetzen\n  gezaehlt := 5; gezaehlt := 0\nENDPROC"},
    {"LUMO_EXECMACRO", "ExecMacro: Prozeduren eines Moduls für einen Aufruf",
     "ExecMacro; Modul laden",
     "ExecMacro(Modul, Ausdruck, ...) lädt die übersetzte Programmdatei eines Moduls (Modul.PRG) für die Dauer "
     "dieses Aufrufs und berechnet die Ausdrücke nacheinander; in ihnen gelten dabei die Prozeduren des Moduls, ohne dass "
     "der Job es mit USES hinzunimmt. Der Name des Moduls steht ohne Anführungszeichen, mit seinem Ordner "
     "(lib\\RECHNEN); nennt der Name keinen Ordner, liegt das Modul im Ordner des Projekts. ExecMacro selbst liefert 0: was die "
     "Ausdrücke berechnen, hält ein Programm etwa mit Note fest.\n\n"
     "Die Programmdatei muss schon bestehen, wenn der Job übersetzt wird, denn schon dann wird sie geladen; ein "
     "Modul, das sich nicht laden lässt, führt zum Fehler 20 \"Modul nicht gefunden\". Im Beispiel ist die Moduldatei "
     "lib\\RECHNEN.MOD zu lib\\RECHNEN.PRG übersetzt.",
     ".REPORT\n.PROLOG\n.LET y = ExecMacro(lib\\RECHNEN, Note(Str(Netto(119))))\n$(y) $(Note)",
     "0 100",
     "PROCEDURE Netto(brutto: REAL): REAL\n  RETURN brutto / 1.19\nENDPROC"},
    {"LUMO_TABELLEN", "Abschnitte, Tabellen und Schriften im Datenbankjob",
     "Abschnitt; Seitenkopf; Seitenfuß; Gruppe; .HEADER; .KOPF; .FOOTER; .FUSS; .FUß; .GROUP; .GRUPPE; "
     ".GROUPHEADER; .GRUPPENKOPF; .GROUPFOOTER; .GRUPPENFUSS; .GRUPPENFUß; .PRIMÄRDATEI; .PRIMÄRTABELLE; "
     ".PRIMTABLEIS; .RELATION; .SELECTION; .SELEKTION; .FILTER; .SETACCESS; .ZUGRIFF; .SORTBY; .SUB; .ENDSUB; "
     ".APPEND; .REPLACE; .FONT; .SETFONT",
     "Außer .PROLOG, .DATA und .EPILOG kennt ein Datenbankjob Abschnitte für die Seiten und für Gruppen. Weitere "
     "Anweisungen bestimmen, welche Datensätze .DATA in welcher Reihenfolge liest, und welche Schrift die Zeilen "
     "haben.\n\n"
     "! Seiten und Gruppen\n"
     "- .HEADER (.KOPF) leitet den Seitenkopf ein, der oben auf jeder Seite steht, .FOOTER (.FUSS oder .FUß) den "
     "Seitenfuß, für den am Ende jeder Seite Platz bleibt.\n"
     "- .GROUP Ausdruck (.GRUPPE, auch .GROUPHEADER oder .GRUPPENKOPF) leitet den Gruppenkopf ein: er wird "
     "ausgegeben, sobald der Ausdruck, etwa ORT, einen neuen Wert hat. .GROUPFOOTER (.GRUPPENFUSS oder "
     ".GRUPPENFUß) leitet den Gruppenfuß ein, der eine Gruppe abschließt.\n"
     "- Die Abschnitte stehen in dieser Reihenfolge: PROLOG, HEADER, FOOTER, GROUP, GROUPFOOTER, DATA, EPILOG. "
     "Jeder darf fehlen.\n\n"
     "! Welche Datensätze, in welcher Reihenfolge\n"
     "Diese Anweisungen stehen in einem Datenbankjob in .PROLOG oder .EPILOG, in einem Programm an jeder Stelle:\n\n"
     "- .PRIMÄRDATEI Tabelle (auch .PRIMÄRTABELLE oder .PRIMTABLEIS) macht eine offene Tabelle zur aktuellen; "
     ".DATA liest dann ihre Datensätze.\n"
     "- .RELATION Tabellen nennt die Tabellen, die der Job verknüpft liest.\n"
     "- .SELECTION Bedingung (.SELEKTION) lässt .DATA nur die Datensätze lesen, die die Bedingung erfüllen.\n"
     "- .FILTER Wert lässt nur die Datensätze zu, deren Schlüssel im aktuellen Index mit dem Wert beginnt; ein "
     ".FILTER ohne Wert hebt die Grenze wieder auf.\n"
     "- .SETACCESS Name (.ZUGRIFF) wählt die Reihenfolge: einen Index bei seinem Namen, Nummer für die Reihenfolge "
     "der Satznummern, Markierung für die markierten Datensätze.\n"
     "- .SORTBY Schlüssel sortiert die Datensätze von .DATA nach dem Schlüssel; hat die Tabelle einen Index mit "
     "diesem Schlüssel, liest .DATA einfach in seiner Reihenfolge. Ein ! vor dem Schlüssel sortiert in jedem "
     "Fall.\n\n"
     "! Verknüpfte Datensätze, neue und geänderte\n"
     "- .SUB Bedingung beginnt eine Schleife über die verknüpften Datensätze des aktuellen, etwa über die "
     "Bestellungen eines Kunden; .ENDSUB schließt sie ab, ein Schlüssel dahinter sortiert sie.\n"
     "- .APPEND Zuweisungen hängt einen neuen Datensatz mit diesen Werten an, .REPLACE Zuweisungen ändert die "
     "Felder des aktuellen Datensatzes (Feld := Ausdruck, mehrere durch Komma getrennt).\n\n"
     "! Schriften\n"
     ".FONT legt eine Schrift fest und gibt ihr eine Nummer; .SETFONT Nummer wählt sie für die folgenden Zeilen.\n\n"
     "Das Beispiel gibt nur die Kunden aus, deren Umsatz über 100 liegt.",
     ".REPORT\n.PROLOG\n.SELECTION UMSATZ > 100\n.DATA\n$(NAME) in $(ORT)\n.EPILOG\nEnde",
     "Meier in Bonn\nEnde"},
    {"LUMO_SUMMEN", "Summen und verknüpfte Datensätze",
     "Summe; Sum; Max; Min; Count; Mean; ZSum; ZCount; LinkSum; LinkCount; Link; Sel; Exists; EsGibt; Sub; "
     "Verknüpfte Datensätze; Mittelwert; Anzahl",
     "Ein Datenbankjob zählt und summiert, während .DATA die Datensätze liest; ein Ausdruck summiert außerdem "
     "die Datensätze, die mit dem aktuellen verknüpft sind.\n\n"
     "! Summen über die Datensätze des Jobs\n"
     "Jeder Datensatz, den .DATA ausgibt, geht in diese Werte ein; eine Zeile in .GROUPFOOTER oder .EPILOG zeigt "
     "sie.\n\n"
     "- Sum(Ausdruck) summiert, Count(Ausdruck) zählt die Datensätze, Mean(Ausdruck) liefert den Mittelwert, "
     "Max(Ausdruck) und Min(Ausdruck) den größten und den kleinsten Wert.\n"
     "- Eine Gruppe (.GROUP) setzt diese Werte bei jedem neuen Gruppenwert zurück: der Gruppenfuß zeigt die Werte "
     "seiner Gruppe. ZSum(Ausdruck) und ZCount(Ausdruck) zählen dagegen über alle Gruppen weiter.\n\n"
     "! Verknüpfte Datensätze\n"
     "Nennt der Ausdruck ein Feld einer verknüpften Tabelle, gehen diese Funktionen die Datensätze durch, die mit "
     "dem aktuellen verknüpft sind, etwa die Bestellungen eines Kunden; ohne ein solches Feld prüfen sie den "
     "aktuellen Datensatz allein.\n\n"
     "- LinkSum(Ausdruck) liefert die Summe des Ausdrucks über die verknüpften Datensätze: "
     "LinkSum(BESTELLUNGEN.Menge) in der Tabelle KUNDEN die bestellte Menge eines Kunden.\n"
     "- LinkCount(Bedingung) zählt die verknüpften Datensätze, die die Bedingung erfüllen.\n"
     "- Exists(Bedingung) (auch EsGibt und Sub) und Sel(Bedingung) liefern in einem Ausdruck oder einer Bedingung "
     "(hinter ?, IF oder .SELECTION) 1, wenn ein Datensatz die Bedingung erfüllt, sonst 0; Sel prüft nur den "
     "aktuellen Datensatz. Allein in $(...) einer Textzeile ist Exists dagegen ein Unterbericht und gibt nichts "
     "aus, für keinen Datensatz; dort zeigt $(Str(Exists(Bedingung))) den Wert.\n"
     "- Link(Bedingung) nimmt die verknüpften Datensätze, die die Bedingung erfüllen, in die Summen (Sum, Count, "
     "...) auf und liefert 1, wenn einer sie erfüllt.\n\n"
     "Das Beispiel summiert die Umsätze der Kunden und prüft für jeden Kunden eine Bedingung.",
     ".REPORT\n.DATA\n$(NAME) $(Sel(UMSATZ > 100)) $(LinkCount(UMSATZ > 100))\n.EPILOG\nSumme $(Sum(UMSATZ):8:2)"
     "\nAnzahl $(Count(UMSATZ))\nMittel $(Mean(UMSATZ):8:2)\nGrößter $(Max(UMSATZ):8:2)\nKleinster "
     "$(Min(UMSATZ):8:2)",
     "Meier 1 1\nSchulz 0 0\nSumme  1280,50\nAnzahl 2\nMittel   640,25\nGrößter  1200,50\nKleinster    80,00"},
    {"LUMO_WAHL", "Auswahl, Wiederholung und Ausgabe in Ausdrücken: Choice, NLoop und Print",
     "Choice; XWert; NLoop; Print; Default; Auswahl; Wiederholung",
     "Mit drei Funktionen wählt ein Ausdruck einen Wert aus, wiederholt eine Rechnung oder gibt eine Zeile aus, "
     "ohne dass es dafür eine Anweisung braucht; Default ergänzt sie:\n\n"
     "- Choice(n, Wert1, Wert2, ...) (auch XWert) liefert den n-ten Wert; nur er wird berechnet. Ist n 0, "
     "negativ oder größer als die Anzahl der Werte, liefert Choice den letzten.\n"
     "- NLoop(Variable, n, Ausdruck, ...) berechnet die Ausdrücke (n + 1)-mal, mit der Variablen 0, 1, ..., n, "
     "und liefert n; für ein negatives n berechnet es sie gar nicht. Die Variable muss es schon geben (sonst Laufzeitfehler 89 "
     "\"Variable erwartet\").\n"
     "- Print(Posten, ...) gibt eine Textzeile aus, wie eine Zeile des Datenbankjobs sie ausgibt: dieselben "
     "Posten mit ihren Formaten; so gibt auch ein Modul Zeilen in die Ausgabe des Jobs.\n"
     "- Default steht, wo ein Aufruf einer Prozedur stehen muss, und tut nichts.",
     ".REPORT\n.PROLOG\n.LET s = 0\n.LET i = 0\n.LET n = NLoop(i, 3, s := s + i)\n$(n) $(s) $(Choice(2, 'eins', "
     "'zwei', 'drei'))\n.SOLVE Print(NAME, ORT)",
     "3 6 zwei\nMeier, Bonn"},
    {"LUMO_LINIEN", "Linien auf der gedruckten Seite: HL, VL, EVL und VX",
     "Linie; Linien; HL; VL; EVL; VX; Tabelle zeichnen",
     "Drei Posten einer Textzeile zeichnen Linien, ein vierter rückt die Ausgabe weiter, wenn der Job auf einen "
     "Drucker oder in die Vorschau ausgibt; keiner von ihnen gibt Text aus, in eine Textdatei also nichts.\n\n"
     "- $(HL) zieht eine waagerechte Linie bis zum rechten Rand, $(HL:0) bis zur nächsten senkrechten Linie, "
     "$(HL:n) n Spalten lang.\n"
     "- $(VL) merkt an seiner Stelle eine senkrechte Linie vor; $(EVL) zeichnet die vorgemerkten Linien der Zeile.\n"
     "- $(VX) rückt die Ausgabe um ein Rasterfeld nach rechts.\n\n"
     "Das Beispiel gibt eine Liste mit Linien aus; in der Textdatei stehen nur ihre Texte.",
     ".REPORT\n.PROLOG\n$(HL)\n.DATA\n$(VL)$(NAME)$(VL)$(ORT)$(VL)$(EVL)\n.EPILOG\n$(HL)\nEnde",
     "\nMeierBonn\nSchulzKöln\n\nEnde"},
    {"LUMO_EIGENE", "Eigene Programme und Datenbankjobs ausführen",
     "Eigene Programme; Programm ausführen; Datenbankjob ausführen; Modul übersetzen; Compile; Programmdatei; "
     "PRG; Prozedur hinzufügen; Zeichensatz (Jobs und Module); UTF-8; Windows-1252",
     "Dieses Programm führt aus, was das Projekt nennt: seine Datenbankjobs über das Menü \"Drucken\" eines "
     "Datenfensters, die Prozeduren seines Moduls über das Menü \"Module\", die Schaltflächen seiner Formulare und "
     "beim Öffnen und Schließen des Projekts (die Prozeduren OnOpenProject und OnCloseProject). Ein Fenster, in das "
     "Sie Lumo eingeben und ausführen, hat es nicht, und einen neuen Job oder ein neues Modul legt es nicht an.\n\n"
     "! Wo Jobs und Module stehen\n"
     "- Die Projektdatei (.QPJ) nennt zu jeder Tabelle ihre Elemente, jedes mit seinem Namen und seiner Datei: "
     "Formulare, Berichte, Datenbankjobs (Textdateien .JOB) und ein Modul (eine Textdatei .MOD). Die Dateien liegen "
     "im Ordner des Projekts. Ein neues Element nimmt das Entwicklungssystem, mit dem das Projekt erstellt ist, in "
     "die Projektdatei auf; dieses Programm ändert sie nicht.\n"
     "- Die Konfigurationsdatei (.CFG) neben der Projektdatei hält Fensterpositionen und Spalten; sie nennt keine "
     "Jobs und Module.\n"
     "- Ein Modul, das ein Job oder ein anderes Modul mit USES hinzunimmt, braucht das Projekt nicht zu nennen: es "
     "liegt im Ordner des Jobs oder in dessen Unterordner lib.\n\n"
     "! Einen Datenbankjob ändern\n"
     "Bearbeiten Sie die Textdatei des Jobs mit einem Texteditor und speichern Sie sie. Das Programm übersetzt einen "
     "Job bei jedem Start neu: der nächste Druck über das Menü \"Drucken\" führt die neue Fassung aus.\n\n"
     "! Ein Modul ändern und übersetzen\n"
     "Das Programm führt nicht die Moduldatei aus, sondern die übersetzte Programmdatei neben ihr: aus KUNDEN.MOD "
     "wird KUNDEN.PRG. Eine geänderte Moduldatei wirkt deshalb erst, wenn sie übersetzt ist.\n\n"
     "- Beim Öffnen des Projekts übersetzt das Programm jedes Modul, dessen Moduldatei neuer ist als seine "
     "Programmdatei. Nach einer Änderung genügt es also, das Programm zu beenden und wieder zu starten: die "
     "Prozeduren laufen in der neuen Fassung, und das Menü \"Module\" nennt auch die neuen. Hat das Modul einen "
     "Fehler, zeigt das Dialogfeld [Fehler im Ausdruck|AUSDRUCKSFEHLER] ihn, und die alte Programmdatei bleibt.\n"
     "- Ohne Neustart übersetzt die Funktion Compile ein Modul: sie schreibt die Programmdatei und liefert 0, oder "
     "den Fehlercode, wenn das Modul einen Fehler hat (dann bleibt die alte Programmdatei). Rufen Sie sie auf, "
     "während die Tabelle des Moduls die aktuelle ist, denn ein Feld ohne Tabellennamen gehört zu ihr: etwa mit "
     "der folgenden Zeile in einem Datenbankjob dieser Tabelle, gedruckt über das Menü \"Drucken\" ihres "
     "Datenfensters.\n"
     "\t.SOLVE Compile('KUNDEN.MOD')\n\n"
     "! Wann das Programm die Änderung nimmt\n"
     "- Eine Prozedur lädt die Programmdatei bei jedem Aufruf: nach dem Übersetzen läuft sie beim nächsten Aufruf "
     "in der neuen Fassung.\n"
     "- Das Menü \"Module\" nennt die Prozeduren ohne Parameter, die beim Öffnen des Projekts in der Programmdatei "
     "standen. Eine neue Prozedur erscheint dort nach dem nächsten Start des Programms. Eine Prozedur mit "
     "Parametern steht nie im Menü; eine andere Prozedur ruft sie auf.\n"
     "- Fehlt die Programmdatei oder lässt sie sich nicht laden, meldet das Programm es beim Öffnen des Projekts, "
     "und das Menü \"Module\" bleibt leer, bis das Modul übersetzt und das Programm neu gestartet ist.\n\n"
     "! Der Zeichensatz der Dateien\n"
     "Jobs, Module und die Texte, die INCLUDE einfügt, sind Textdateien. Eine Datei mit Byte-Order-Mark am "
     "Anfang liest das Programm als UTF-8 und wandelt sie in den Zeichensatz Windows-1252 um; ein Zeichen, das "
     "Windows-1252 nicht kennt, etwa ein Zeichen einer anderen Schrift, nimmt es darin nicht an: eine Meldung "
     "nennt die Zeile, in der es steht. Eine Datei ohne Byte-Order-Mark liest es nur dann als UTF-8, wenn sie "
     "gültiges UTF-8 ist und Windows-1252 jedes ihrer Zeichen kennt: so bleiben die Umlaute richtig, wenn ein "
     "Texteditor unter Linux die Datei in UTF-8 speichert. Jede andere Datei liest es als Windows-1252, Byte für "
     "Byte wie immer. Wer eine Datei in UTF-8 sicher als UTF-8 gelesen haben will, speichert sie mit "
     "Byte-Order-Mark.\n\n"
     "Das Beispiel übersetzt die Moduldatei lib\\RECHNEN.MOD und ruft dann ihre Prozedur auf.",
     ".REPORT\n.PROLOG\n.LET fehler = Compile('lib\\RECHNEN.MOD')\nCompile: $(fehler)\n.USES rechnen\n"
     "$(Netto(119))",
     "Compile: 0\n100",
     "PROCEDURE Netto(brutto: REAL): REAL\n  RETURN brutto / 1.19\nENDPROC"},
};

}  // namespace lumoref
