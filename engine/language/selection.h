// Selections: compiled conditions (bytecode.h) decided for the current
// record, the index probing that picks the best index and its key range
// before a search, the record loop that accumulates over a selection, the
// accumulators behind Sum, Max, Min, Count, Mean, ZSum and ZCount, and the
// linked aggregates Sel, Link, Exists, LinkCount and LinkSum.
//
// A selection is an OR of ANDs of NOTs of comparisons, with parentheses;
// its sides are expressions that the interpreter runs (interp.h). Truth
// values are three: in modes 2 and 3, 0 true, 1 false, 2 undecided (a side
// whose value a check run cannot know); mode 3 selects on 0, mode 2 on
// anything but 1, mode 0 (index probing) on 2.
//
// What holds:
//   1. Evaluations nest: the evaluator state is local to each call.
//   2. A skip marker (252 n) is put in front of the right operand of an
//      AND or OR the first time it is evaluated, so later evaluations of the
//      same code can jump over it. It goes in only while the code stays
//      within 255 bytes; the code is a ShortStr, which always has that room.
//      Code read from elsewhere is evaluated from a copy.
//   3. Index probing changes only the current table's range limits and
//      order; the selection is still decided on every record the search
//      visits. The range holds every record the selection selects: each
//      comparison of a field with constants bounds its key part only as far
//      as the part's own order allows (probebounds.h), and a second key part
//      narrows only behind a first one held at one value.
//   4. An accumulator update never nests: an update started from inside an
//      update's argument does nothing.
//   5. An accumulator's argument of one field is read where it stands in
//      the record (ReadLoneField), as running it would read it. The list of
//      accumulators an update runs holds each one's places, used while the
//      variables' layout is the one they were found in.
//   6. Every accumulator is of one kind: over an expression variable, it
//      counts once per loop (UpdateLoopStatFuncs); any other counts once
//      per record (UpdateStatFuncs). The table-0 bit of a set marks the
//      first kind only together with the argument, since table 1 has the
//      same bit.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/base/shortstr.h"
#include "engine/language/compiler.h"

namespace Zet02 {

inline constexpr uint16_t kErrMissingBis = 48;

// Decides whether the current record is selected; error receives 0 or the
// engine error (reported with its position; errorAt, when given, receives
// the position in the code where it was found), dependency the dependency
// level. An empty code selects.
bool EvalSelection(ShortStr& code, int mode, int& error, int& dependency, size_t* errorAt = nullptr);
// The tests of a comparison: whether op (127 von with upper, 128..133, Has,
// Like, Similar) holds for a text value against texts (all rotated at "^"
// already), by the exact collating order, and whether op (127..133) holds
// for a number value.
bool TextComparisonHolds(uint8_t op, std::string_view value, std::string_view right, std::string_view upper);
bool NumberComparisonHolds(uint8_t op, double value, double right, double upper);
// EvalSelection with the check switch on; answers the error (and, when
// errorAt is given, where in the code it was found).
int CheckSelection(ShortStr& code, int mode, size_t* errorAt = nullptr);
// Probes the indexes of the current table for the selection and makes the
// best one current with its key range; the old index and order for
// RestoreSearchIndex. Answers whether an index was chosen.
bool ChooseSearchIndex(ShortStr& code, uint8_t& oldIndex, uint8_t& oldOrder);
void RestoreSearchIndex(uint8_t oldIndex, uint8_t oldOrder);
// The score of the last probe (4 "=", 3 prefix, 2 range, 1 one side).
int LastIndexScore();
// Runs the accumulators over the selected records of the current table;
// hit becomes 1 when a record was selected. Answers the last stepping
// status.
int AccumulateSelected(ShortStr& code, double& hit);
// Clears accumulators. A group above 0 clears those numbered with it
// ("Sum[2](...)"), whatever their tables. Group 0 clears those whose tables
// lie within set, but never the running totals ZSum and ZCount: they go on
// over group changes and loops, and only withTotals clears them too (with
// every other accumulator bound to a table other than table 0).
void ResetStatFuncs(uint16_t group, bool withTotals, uint64_t set);
// Adds the current records to the accumulators of a record whose tables
// lie within set.
void UpdateStatFuncs(uint64_t set);
// At the end of a loop over set: adds, once, the accumulators over an
// expression variable whose tables lie within set (table 0 added); never
// those of a record, which have had the loop's last record already.
void UpdateLoopStatFuncs(uint64_t set);
// While on, accumulators over a single variable are left alone.
void SetSkipPlainVariables(bool on);
// The engine's null-check switch: a lone field whose value is null is
// false.
void SetNullCheck(bool on);

// The linked aggregate kind (216 Sel .. 225 LinkSum) over set with the
// compiled text; answers the run error.
int EvalLinkAggregate(uint8_t kind, uint64_t set, std::string_view text, int mode, TRunValue& result);

// One letter per parameter of procedure n (at most 40): "A" an array, "S"
// and "R" a text or number by value, "s" and "r" by reference, "?" another
// type; empty when there is no such procedure.
ShortStr ProcedureSignature(uint16_t n);

// The length of the blob in a blob field of the table's current record less
// its 2-byte kind word: 0 for an empty field, -1 when the field is no blob
// field or its blob cannot be read.
int32_t BlobFieldSize(int table, uint16_t field);

// The phonetic code of a text, at most 4 characters.
ShortStr PhoneticCode(std::string_view text);

void SelectionInit();
void SelectionDone();

}  // namespace Zet02
