// The reference of Lumo in the program's help: what lumofuncs writes as the
// topics of the built-in functions, of the host commands and of the
// language's statements, and what the reference test runs.
//
// Each function of the expression editor's groups has one entry, found by
// one of its names; its call names every parameter with its type, an
// optional one in square brackets (with its default after "="). The host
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
// line end), the file ALT.TXT and a second table ARTIKEL.DAT (not open). A
// result "Laufzeitfehler N" says that the example stops with run error N.
// A host command's example runs in the program over the sample project
// "Bestellungen", as a program of the project calls it: with the customers'
// form (KUNDEN.Kunden) in the active data window on customer 1. A command
// names an element of the project by its complete name, the name of its
// table in the project, a dot and the element's name ('KUNDEN.Kunde_suchen');
// its result is "" when it answers nothing.
//
// What always holds:
//   1. Every function the engine describes in the groups of the expression
//      editor has exactly one entry; its call has as many parameters as the
//      engine counts (tests/lumoref_test.cpp checks it).
//   2. Every host command of the command table has exactly one entry.
//   3. The texts are UTF-8 and free of the help compiler's markup, except
//      in a language topic's text, which is help source as it stands.
#pragma once

namespace lumoref {

struct FunctionRef {
  const char* name;     // one of the function's names
  const char* call;     // Name(Parameter: Typ, [Parameter: Typ = Vorgabe], ...)
  const char* answer;   // what it answers and does
  const char* errors;   // its run errors, "" when it has none of its own
  const char* example;  // an expression, or a job's lines
  const char* result;   // what the example answers or writes
};

struct CommandRef {
  const char* name;     // the English name of the command table
  const char* answer;   // what it does and answers
  const char* errors;   // how it stops a program, "" when it never does
  const char* example;  // a call, or a job's lines, over the sample project
  const char* result;   // what the example answers or writes; "" nothing
};

struct LanguageTopic {
  const char* context;
  const char* title;
  const char* keywords;  // separated by ";"
  const char* text;      // help source: paragraphs, lists, headings
  const char* example;   // a database job's lines
  const char* result;    // its output
  const char* module = "";  // a program module the job uses: lib\\RECHNEN.MOD of the job's folder
};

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
    {"EndProg", "EndProg", "Ohne Wirkung; liefert 0.", "", "EndProg", "0"},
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
};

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
     "Druckt den Bericht, den ReportÖffnen geladen hat, zum Druckziel und gibt ihn frei; liefert nichts.",
     "Ohne geladenen Bericht hält das Programm mit dem Fehler \"Objekt unterstützt diese Prozedur nicht\" an (Laufzeitfehler 1002).",
     ".REPORT\n.PROLOG\n.VARDEF r: OBJECT\n.SOLVE r := ReportÖffnen('KUNDEN.Kundenliste')\n.SOLVE DokumentDrucken(2)\nGedruckt.",
     "Gedruckt."},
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

inline constexpr LanguageTopic kLanguage[] = {
    {"LUMO_AUFBAU", "Aufbau eines Datenbankjobs und eines Programms",
     "Aufbau; Datenbankjob; Programm; Modul; Kommentar; Zeile; Anweisung; .REPORT; .LETTER; .SERIENBRIEF; .PROLOG; "
     ".PROLOGUE; .DATA; .DATEN; .EPILOG; .EPILOGUE; .LET; .VAR; .SOLVE; .DO; $",
     "Ein Datenbankjob ist ein Text, Zeile für Zeile. Was er ausgibt, steht als Textzeile da; Anweisungen beginnen "
     "mit einem Punkt in der ersten Spalte. Ein Programm (ein Modul) ist derselbe Text ohne "
     "den Punkt: seine Anweisungen stehen ab der ersten Spalte.\n\n"
     "! Die Arten der Zeilen\n"
     "- Eine Zeile, die mit \"..\" beginnt, ist ein Kommentar.\n"
     "- .REPORT (eine Liste) oder .LETTER (.SERIENBRIEF, ein Brief je Datensatz) legt die Art des Jobs fest.\n"
     "- .PROLOG (auch .PROLOGUE) leitet ein, was vor den Datensätzen ausgegeben wird, .DATA (.DATEN) was für jeden "
     "Datensatz, .EPILOG (.EPILOGUE) was danach kommt. Weitere Abschnitte stehen unter [Abschnitte, Tabellen und "
     "Schriften im Datenbankjob|LUMO_TABELLEN].\n"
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
     "- + zwischen zwei Posten hängt den zweiten ohne Leerzeichen an, ein Komma mit \", \". Das + rechnet hier "
     "nicht: $(MakeDir('LEER') + RemDir('LEER')) gibt die beiden Ergebnisse hintereinander aus, 00.\n"
     "- Eine Zahl, -, * und / sind keine Posten: $(1 + 2) hält den Job mit dem Fehler 45 \"Illegales Zeichen\" an.\n\n"
     "Eine Rechnung steht deshalb vorher in einer Variablen (.LET summe = 1 + 2, dann $(summe)) oder in den "
     "Klammern einer Funktion, die sie ganz ausrechnet, etwa $(Str(1 + 2)). Das Beispiel zeigt beides.",
     ".REPORT\n.. Eine Liste der Kunden\n.PROLOG\nKunden\n.LET summe = 1 + 2\n$(summe) = $(Str(1 + 2)) = "
     "$('1' + '2')\n.DATA\n$(NAME) in $(ORT), $(NAME, ORT)\n.EPILOG\nEnde der Liste",
     "Kunden\n3 = 3 = 12\nMeier in Bonn, Meier, Bonn\nSchulz in Köln, Schulz, Köln\nEnde der Liste"},
    {"LUMO_AUSDRUECKE", "Ausdrücke: Werte, Operatoren und Vergleiche",
     "Ausdruck; Operator; Vergleich; Konstante; und; oder; nicht; Like; wie; Mod; Div; von; bis; in",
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
     "- Feld von a bis b prüft einen Bereich, Feld in ['a', 'b'] eine Liste.\n"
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
     "Jobs, Module und die Texte, die INCLUDE einfügt, sind Textdateien. Eine Datei, die gültiges UTF-8 ist, mit "
     "oder ohne Byte-Order-Mark am Anfang, liest das Programm als UTF-8 und wandelt sie in den Zeichensatz "
     "Windows-1252 um: so bleiben die Umlaute richtig, wenn ein Texteditor unter Linux die Datei in UTF-8 "
     "speichert. Jede andere Datei liest es als Windows-1252. Ein Zeichen, das Windows-1252 nicht kennt, etwa ein "
     "Zeichen einer anderen Schrift, nimmt das Programm nicht an: eine Meldung nennt die Zeile, in der es steht.\n\n"
     "Das Beispiel übersetzt die Moduldatei lib\\RECHNEN.MOD und ruft dann ihre Prozedur auf.",
     ".REPORT\n.PROLOG\n.LET fehler = Compile('lib\\RECHNEN.MOD')\nCompile: $(fehler)\n.USES rechnen\n"
     "$(Netto(119))",
     "Compile: 0\n100",
     "PROCEDURE Netto(brutto: REAL): REAL\n  RETURN brutto / 1.19\nENDPROC"},
};

}  // namespace lumoref
