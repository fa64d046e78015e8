// The job runner: runs compiled job code (jobcompile.h, jobimage.h) over the
// records of the current table, with page headers and footers, group
// headers and footers, output through the host's call-backs (printcalls.h)
// or into a text file, and stops at the end, at an error, at EXIT or ST, or
// at a break by the user or the host.
//
// What holds:
//   1. Every code read is checked against the code's length: a statement
//      whose operand runs past the end, a jump that leaves the code, or an
//      opcode that names no statement ends the run with 82.
//   2. The job body runs exactly once; the record body runs once per
//      selected record, and again while a field is carried over a page end.
//   3. Runs nest only kMaxRunDepth deep (error 60 beyond); a run leaves the
//      pending statistics update and the formatter as it found them.
//   4. The write-enable switch of the interpreter is on while a job runs and
//      put back afterwards, so assignments and procedures take effect. A job
//      is a run (TRun): the text files it left open are closed when the
//      outermost run ends, however it ends, unless a program is loaded.
//   5. After the run the page formatter is back in printing-off state, the
//      text file (if any) is closed, and every column state is released.
//      A text file that did not take all of the output (a failed write or
//      close) ends the run with 3 ("Schreibfehler") at the statement that
//      meets it, EC or not, and is removed: no file is left that looks whole.
//   6. With EC on, a failed statement followed by an assignment does not
//      stop the job: the assignment receives the error ("Fehler").
//   7. A nested record loop (SUB) keeps the record of the loop around it
//      and the current table; its body runs for every accepted combination
//      of its own tables' linked records.
//   8. Halt ends the whole run quietly: the stop it sets outlasts the
//      return from every procedure, and the run answers no error.
//   9. While a job runs, the interpreter's procedure calls run the body of
//      the job's procedure; the result is the value the body evaluated
//      last, and an error goes back to the calling statement. A procedure
//      of a program loaded since the running code began (ExecMacro), or of
//      the loaded program while no job runs, runs in that program's code.
//   9. The tables a record loop steps through are its own, its selection's
//      and, for a loop over the current table, those the last RELATION
//      named. The temporary tables and link definitions that RELATION
//      added are gone when the job ends.
//  10. A program text (ExecProg) runs in a variable scope of its own with
//      its own fonts; the running job's context, fonts and host font come
//      back afterwards.
//  11. A group value whose code is one field is read where it stands in the
//      record (Zet02::ReadLoneField), with the value and null flags that
//      running the code gives; where the reading could fail, the code runs.
//      A new group text is kept before the group's sections run, which may
//      read other records.
//  12. A sorted loop's collecting pass reads its records as a record read
//      would (the same bytes, the cache's copy before the file's, the
//      current key in index order), but records in record order come a run
//      at a time straight from the file and do not enter the record cache:
//      the pass keeps copies of them, which the bodies run on.
//  13. A record loop's accumulators count every accepted record once: the
//      run of its body adds it, and the loop's end adds only the
//      accumulators over expression variables, once for the whole loop, so
//      an EPILOG shows what the records hold, whichever table the loop
//      steps through.
//  14. A page is begun only for output that stands on it: a line end that
//      fills the page leaves the page break to the end-of-page check of the
//      next line printed, so output that fills its last page exactly ends
//      there. In a text file the page footer keeps one line of the page for
//      each of its lines (the image counts them), whatever font its height
//      was counted in, and the form feed of a page break follows the footer
//      of the page that ends.
//  15. A run that stops at a statement's error keeps the line of the job
//      text that statement came from (FailedLine): the innermost statement
//      that failed, whatever loops and procedures stood around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/language/jobcompile.h"

namespace JobRun {

inline constexpr int kMaxRunDepth = 32;
inline constexpr uint16_t kErrBreak = 300;

// Runs job with output to outputFile (empty: the print call-backs), with
// dosText in the DOS code page (850); answers the job error (0 for
// success). A read-only output file is refused as one that cannot be
// created, as the file layer refuses every writer of it.
uint16_t RunJob(const JobCompile::TJob& job, std::string_view outputFile, bool dosText = false);
// The line of the job text whose statement the last RunJob stopped at with
// its error (JobCompile::LineOfCode): the innermost statement that failed,
// not a procedure's call or a record loop around it. 0 when that run ended
// without an error, stopped outside a statement (its output file, a
// break), or ran code that keeps no lines (an image).
uint32_t FailedLine();
// Stops the running job before its next statement (error 300).
void RequestBreak();
// Halt: the running job or program ends before its next statement, from
// any procedure depth, without an error; no job running, nothing happens.
void Halt();

// The program that ZetLoadProgram made current (null: none) and the number
// of loaded programs: the interpreter's procedure calls run its procedures
// while no job runs, or when it was loaded after the running code began.
// The last program unloaded (loads 0) while no run is on closes the text
// files (TRun).
void SetLoadedProgram(const JobCompile::TJob* program, size_t loads);

// A run of code with effects: a job, or code the host runs (an expression,
// a macro, a procedure of a loaded program). The interpreter's write-enable
// switch is on for its life and put back afterwards. Runs nest (a job that
// runs a program, a macro that runs a job).
// The text files of the language (Rewrite, Reset, TAppend) belong to the
// runs: when the outermost run ends, however it ends (its end, a run error,
// Halt, a break), and no program is loaded, every text file still open is
// written out and closed, and its slot is free for the next run. While the
// host keeps a program loaded, its procedures' files stay open from one
// call to the next, until the program is unloaded (SetLoadedProgram).
class TRun {
 public:
  TRun();
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

 private:
  bool writeEnable_;
};

// Runs a program text (ExecProg): compiled in program mode in a variable
// scope of its own with the standard fonts, run from its start; the context
// of a running job and its fonts come back afterwards. The job error.
uint16_t RunProgramText(const std::vector<std::string>& lines);

// The text functions' reach into the running job: a dot line applied as the
// job runs (0 or its error 56 or 82), the value a dot command answers (-1 for
// no dot command), and a font defined from a description and selected (0,
// or 1 table full, 2 no "=").
int SetJobParameter(std::string_view line);
double GetJobParameter(std::string_view command);
int InitJobFont(std::string_view description);

}  // namespace JobRun
