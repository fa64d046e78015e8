// Record order and navigation: the first, last, next and previous record
// number of a table in its current order.
//
// A table is walked in record-number order, in the order of its mark list,
// or in the order of one of its indexes (order mode 0, 1, 2; the index is the
// table's current index). Two optional limits bound the walk: in index order
// keys of the order's index (the lower with record number 1, the upper with
// 0x7FFFFFFF), in the other orders their first four bytes are record
// numbers. In record order the lower limit only sets where the walk starts
// and the upper limit where it stops going forward; every answer there stays
// within 1..record count.
//
// These routines only compute record numbers; in index order they also move
// the table's current key. The caller makes the number current and reads the
// record (zet01_open.h). A table whose records live only in its index (count
// unknown) is always walked by index 1, whatever order was set.
//
// end: 0 when a record was found, 1 when there is none in that direction.
// Without a record, first and last answer 0 (in index order: the current
// record), next and prior the unchanged current record; in index order the
// current key is then put back to where it was.
//
// For a table open to write, a key of the order's index that names a record
// past the count (of a table that knows its count), and a step that fails on
// a damaged page (a garbled count), is index damage: it is reported as 95
// with the index's file, the index is built again from the records, and the
// step is taken once more over it; should the rebuilt index still fail so,
// the walk ends there. A table open only to read never writes the index,
// which a writer may change under it at any moment: it passes over keys past
// its count (they may name records a writer added since it counted) and over
// keys whose record, read from the file, no longer holds them (a record the
// writer changed or moved) and over the key of a record's old place that a
// delete of the writer moved and has not yet cut away (the record stands
// at its new place too; that is asked before the record is read, so that a
// cut in between leaves no record there to take), always on in its
// direction, so that its walk never goes back, gives no record twice and
// ends; the record a step found holding its key is what the caller's read
// right after the step gets (zet01_open.h, KeepSteppedRecord), so no
// caller meets a record the writer moved into that place in between; every
// step is taken again from the same key over the pages as the file holds
// them now until two in a row agree (the same key, or both none), a few
// times, so that a step over pages the writer changed while they were read
// (an old page above a split one) leaves out no key: a step that finds no
// agreement (or fails on pages that do not agree) cuts the walk short with
// error 2 and the text that another program changes the table, which is not
// its end (WalkCutShort below; 95, the damage, and the end when no other
// program writes).
#pragma once

#include <cstdint>

namespace Zet01 {

uint32_t FirstOrLastRecNo(int slot, bool first, uint16_t& end);
uint32_t NextOrPriorRecNo(int slot, bool forward, uint16_t& end);
// True when the order's index is available, an upper limit exists and the
// current key lies above it, or below a lower limit.
bool KeyOutsideRange(int slot);

// A walk of a table read beside a writer that cannot go on (its step found
// the index changed under it and could not find its place again, see
// above) is cut short, which is not its end: end says none, and
// WalkCutShort tells it until the next step of a walk (first, last, next,
// prior here, a linked read's step in zet01_links.h) begins
// (StartWalkStep). The error is 2 with the text that another program
// changes the table. (With no other program writing, pages that do not
// agree are damage: 95 is reported and the walk ends as at its end.)
// Callers that walk to the end pass a walk cut short on as a read error.
bool WalkCutShort();
// How often a reader takes a step again over pages read afresh when the
// pages it read did not agree.
inline constexpr int kReaderStepRetries = 8;
void StartWalkStep();
// Reports the table changed elsewhere and cuts the walk short.
void CutWalkShort(int slot);
// After a step that failed on pages that did not agree: cuts the walk
// short when another program writes the table now; else the damage the
// step reported (95) stays, and the walk ends there as at its end.
void CutWalkShortAfterFailedStep(int slot);
// A step of a reader that failed and, taken again, went on: what the
// failed one reported (the damage, 95, or a failed read of the index) is
// dropped when no error stood before it (before: the last error word then).
void ForgetStepError(int32_t before);

}  // namespace Zet01
