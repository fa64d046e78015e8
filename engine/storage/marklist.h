// Mark lists: record numbers in the order they were marked.
//
// Tables, cursors, mark variables and the exports keep their marks in these
// lists. A list may hold a number twice when its owner adds without testing;
// every lookup works on the first occurrence. Where a routine finds nothing
// (empty list, number absent, end or start reached) it answers 0 and sets the
// engine-wide end flag to kNoMark; every answer that finds a number sets the
// flag to 0.
//
// Beside the ordered numbers a list counts the occurrences of each number, so
// that the "is it marked" test does not walk the list, and remembers where the
// last lookup ended, so that stepping through the marks with Next or Prior
// does not search from the front on every step. A removal of the first number
// moves no other: the list starts further on in its buffer, which drops the
// numbers before the start once they are half of it. So a list worked off from
// its front (deleting the marked records: each delete removes the first number
// and renames the last record's mark, found where the renaming before ended)
// takes time in proportion to its numbers.
//
// The counts stand in two parts, as a marking of a large selection adds
// hundreds of thousands of numbers and a node per number took longer than
// the search:
//   1. A dense part: one count per number 1..D, at index number - 1. Record
//      numbers of a table are mostly dense from 1, so marking its records
//      one after another (SetMark in a loop, a selection in record order)
//      touches the counts in the order of memory.
//   2. An open-addressed part (linear probing, at most half full) for the
//      numbers above D; record number 0 is counted apart.
// Every number stands in exactly one part: numbers 1..D in the dense part,
// the others in the open-addressed part. When the open-addressed part would
// pass half full, both are laid out anew: D grows to the largest power of
// two of which more than half the numbers 1..D are counted, where there is
// one above D (so the dense part took at most twice the room of its numbers
// when it grew; D never shrinks, and removals may leave it sparse), and the
// open-addressed part gets at least twice the slots of the numbers above D,
// and at least D / 8. A layout is one pass over the open-addressed part
// (and a copy of the dense part where it grows); the next one comes when
// the numbers above D fill half the slots, so the slots double at least
// every second layout, and numbers that run on past D (a selection of most
// records, in record order) lay the parts out a few times per doubling of
// D: adding stays linear. A caller about to add a known selection reserves
// room for it (MarkListReserve): D grows to its highest number at once where
// more than half the numbers up to it will count, else the open-addressed
// part is sized for the selection.
//
// The numbers in list order and the dense part stand on kept buffers
// (bigbuffers.h): a list that grows again (the same marking repeated) writes
// into pages it has had already, as a fresh page costs a fault that took
// longer than the marks written to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/bigbuffers.h"

namespace MarkLists {

// How often each record number stands in a list.
class TRecnoCounts {
 public:
  uint32_t Count(uint32_t recno) const {
    if (recno - 1 < dense_.size()) return dense_[recno - 1];  // 0 wraps past the end
    return recno == 0 ? zero_ : CountAbove(recno);
  }
  // Counts one occurrence more; with onlyNew, only of a number not counted
  // yet. Answers whether the number was counted.
  bool Increment(uint32_t recno, bool onlyNew = false);
  // Counts one occurrence less; a number whose count reaches 0 leaves.
  void Decrement(uint32_t recno);
  void Clear();
  // Room for this many more numbers, none above highest, without a layout
  // on the way.
  void Reserve(size_t more, uint32_t highest);

 private:
  struct TSlot {
    uint32_t recno = 0;  // 0: the slot is free
    uint32_t count = 0;
  };
  uint32_t CountAbove(uint32_t recno) const;
  size_t Home(uint32_t recno) const;
  // The slot holding recno, or the free slot where it would go.
  size_t Find(uint32_t recno) const;
  // Lays both parts out anew for the numbers counted and one more (recno),
  // which the open-addressed part has no room for.
  void Layout(uint32_t recno);
  // Grows the dense part to cover 1..dense, moves the numbers it covers
  // there and sizes the open-addressed part for the others and more.
  void Arrange(size_t dense, size_t more);

  BigBuffers::Vector<uint32_t> dense_;  // counts of 1..D
  size_t denseUsed_ = 0;                // numbers of 1..D counted
  BigBuffers::Vector<TSlot> slots_;     // a power of two long, or empty
  size_t used_ = 0;
  uint32_t zero_ = 0;  // occurrences of record number 0
};

// End flag value: no such mark.
inline constexpr uint16_t kNoMark = 65535;

// The numbers of a list in list order, read in place: valid until the list
// changes. It compares with and converts to a plain vector of the numbers.
class TMarkOrder {
 public:
  using value_type = uint32_t;
  using const_iterator = const uint32_t*;
  using iterator = const_iterator;

  TMarkOrder(const uint32_t* first, size_t size) : first_(first), size_(size) {}
  const uint32_t* begin() const { return first_; }
  const uint32_t* end() const { return first_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t operator[](size_t i) const { return first_[i]; }
  uint32_t front() const { return first_[0]; }
  uint32_t back() const { return first_[size_ - 1]; }
  operator std::vector<uint32_t>() const { return std::vector<uint32_t>(begin(), end()); }  // NOLINT: a copy

  friend bool operator==(const TMarkOrder& a, const TMarkOrder& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const TMarkOrder& a, const std::vector<uint32_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  const uint32_t* first_;
  size_t size_;
};

class TMarkList {
 public:
  uint32_t Count() const { return uint32_t(items_.size() - head_); }
  bool Empty() const { return items_.size() == head_; }
  // The numbers in list order.
  TMarkOrder Items() const { return TMarkOrder(items_.data() + head_, Count()); }

 private:
  friend void MarkListInit(TMarkList& list);
  friend void MarkListClear(TMarkList& list);
  friend int MarkListAdd(TMarkList& list, uint32_t recno);
  friend bool MarkListAddNew(TMarkList& list, uint32_t recno);
  friend void MarkListReserve(TMarkList& list, size_t more, uint32_t highest);
  friend void MarkListRemove(TMarkList& list, uint32_t recno);
  friend void MarkListReplace(TMarkList& list, uint32_t oldRecno, uint32_t newRecno);
  friend bool MarkListContains(const TMarkList& list, uint32_t recno);
  friend uint32_t MarkListNext(const TMarkList& list, uint32_t recno);
  friend uint32_t MarkListPrior(const TMarkList& list, uint32_t recno);

  // Index of the first occurrence of recno, or Count() when absent.
  size_t FirstIndexOf(uint32_t recno) const;
  void Forget(uint32_t recno);

  // Drops the numbers before head_ once they are half the buffer.
  void Compact();
  // The numbers in list order are items_[head_ ..]: a removal of the first
  // number moves only head_ (a list worked off from its front, as deleting
  // the marked records does, stays linear); the numbers before it leave
  // once they are half the buffer.
  BigBuffers::Vector<uint32_t> items_;
  size_t head_ = 0;
  TRecnoCounts occurrences_;
  // Indexes into items_: of the last number a lookup found, and of the last
  // number replaced.
  mutable size_t hint_ = 0;
  size_t replaced_ = 0;
};

// The end flag of the last First/Last/Next/Prior: 0 or kNoMark.
uint16_t EndFlag();

// Makes the list empty.
void MarkListInit(TMarkList& list);
void MarkListClear(TMarkList& list);
// Appends recno at the end; answers 0.
int MarkListAdd(TMarkList& list, uint32_t recno);
// Appends recno at the end unless the list holds it; answers whether it did.
bool MarkListAddNew(TMarkList& list, uint32_t recno);
// Room for this many more numbers, none above highest (a caller about to
// add a known selection).
void MarkListReserve(TMarkList& list, size_t more, uint32_t highest);
// Removes the first occurrence; nothing when absent.
void MarkListRemove(TMarkList& list, uint32_t recno);
// Removes the first occurrence when present, else appends; answers 0.
int MarkListToggle(TMarkList& list, uint32_t recno);
// The first occurrence of oldRecno becomes newRecno.
void MarkListReplace(TMarkList& list, uint32_t oldRecno, uint32_t newRecno);
bool MarkListContains(const TMarkList& list, uint32_t recno);
// target := the numbers of source in order.
void MarkListCopy(const TMarkList& source, TMarkList& target);
// First / last number; 0 and kNoMark when the list is empty.
uint32_t MarkListFirst(const TMarkList& list);
uint32_t MarkListLast(const TMarkList& list);
// The number after / before the first occurrence of recno; 0 and kNoMark when
// recno is absent or stands last / first.
uint32_t MarkListNext(const TMarkList& list, uint32_t recno);
uint32_t MarkListPrior(const TMarkList& list, uint32_t recno);

void UnitInit();
void UnitDone();

}  // namespace MarkLists
