#include "engine/storage/marklist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace MarkLists {
namespace {

uint16_t g_endFlag = 0;

// Sets the end flag from whether a number was found, and answers it (or 0).
uint32_t Found(bool found, uint32_t recno) {
  g_endFlag = found ? 0 : kNoMark;
  return found ? recno : 0;
}

}  // namespace

size_t TRecnoCounts::Home(uint32_t recno) const {
  // Fibonacci hashing: the top bits of the product spread runs of numbers.
  const unsigned bits = unsigned(std::countr_zero(slots_.size()));
  return size_t((uint64_t(recno) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

size_t TRecnoCounts::Find(uint32_t recno) const {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(recno);
  while (slots_[i].recno != 0 && slots_[i].recno != recno) i = (i + 1) & mask;
  return i;
}

uint32_t TRecnoCounts::CountAbove(uint32_t recno) const {
  return slots_.empty() ? 0 : slots_[Find(recno)].count;
}

void TRecnoCounts::Layout(uint32_t recno) {
  // The numbers above D (recno among them) by (2^(b-1), 2^b].
  std::array<size_t, 33> inBits{};
  ++inBits[size_t(std::bit_width(recno - 1))];
  for (const TSlot& s : slots_)
    if (s.recno != 0) ++inBits[size_t(std::bit_width(s.recno - 1))];
  // The largest power of two above D of which more than half the numbers
  // count; D stays where there is none.
  size_t dense = dense_.size();
  size_t below = denseUsed_;
  for (size_t b = 0; b < 32; ++b) {
    below += inBits[b];
    const size_t size = size_t(1) << b;
    if (size > dense_.size() && below > size / 2) dense = size;
  }
  Arrange(dense, recno > dense ? 1 : 0);
}

void TRecnoCounts::Arrange(size_t dense, size_t more) {
  if (dense > dense_.size()) {
    BigBuffers::Vector<uint32_t> grown(dense);
    std::copy(dense_.begin(), dense_.end(), grown.begin());
    dense_.swap(grown);
  }
  BigBuffers::Vector<TSlot> old;
  old.swap(slots_);
  used_ = 0;
  size_t strays = more;
  for (const TSlot& s : old) {
    if (s.recno == 0) continue;
    if (s.recno > dense) {
      ++strays;
      continue;
    }
    dense_[s.recno - 1] = s.count;
    ++denseUsed_;
  }
  // At most half full with the numbers to come, and at least an eighth of
  // D: numbers that go on past the dense part lay it out a few times per
  // doubling of D.
  if (strays != 0) slots_ = BigBuffers::Vector<TSlot>(std::bit_ceil(std::max({size_t(16), strays * 2 + 2, dense / 8})));
  for (const TSlot& s : old)
    if (s.recno > dense) {
      slots_[Find(s.recno)] = s;
      ++used_;
    }
}

void TRecnoCounts::Reserve(size_t more, uint32_t highest) {
  // A dense part up to highest where more than half its numbers will count,
  // were they all new; room above it for them all where they may go there.
  const size_t dense = highest > dense_.size() && denseUsed_ + more > highest / 2 ? highest : dense_.size();
  const size_t strays = highest > dense ? more : 0;
  if (dense > dense_.size() || (strays != 0 && (used_ + strays) * 2 + 2 > slots_.size())) Arrange(dense, strays);
}

bool TRecnoCounts::Increment(uint32_t recno, bool onlyNew) {
  if (recno - 1 < dense_.size()) {
    uint32_t& c = dense_[recno - 1];
    if (c != 0 && onlyNew) return false;
    denseUsed_ += c == 0;
    ++c;
    return true;
  }
  if (recno == 0) {
    if (onlyNew && zero_ != 0) return false;
    ++zero_;
    return true;
  }
  if (!slots_.empty()) {
    TSlot& s = slots_[Find(recno)];
    if (s.recno == recno) {
      if (onlyNew) return false;
      ++s.count;
      return true;
    }
  }
  if ((used_ + 1) * 2 > slots_.size()) {
    Layout(recno);
    if (recno - 1 < dense_.size()) {
      dense_[recno - 1] = 1;
      ++denseUsed_;
      return true;
    }
  }
  TSlot& s = slots_[Find(recno)];
  s.recno = recno;
  s.count = 1;
  ++used_;
  return true;
}

void TRecnoCounts::Decrement(uint32_t recno) {
  if (recno - 1 < dense_.size()) {
    uint32_t& c = dense_[recno - 1];
    if (c > 0 && --c == 0) --denseUsed_;
    return;
  }
  if (recno == 0) {
    if (zero_ > 0) --zero_;
    return;
  }
  if (slots_.empty()) return;
  size_t i = Find(recno);
  if (slots_[i].recno == 0 || --slots_[i].count != 0) return;
  // The slot frees: later slots of the same run move back into it where
  // their home allows, so that no search stops short of them.
  const size_t mask = slots_.size() - 1;
  for (size_t j = (i + 1) & mask; slots_[j].recno != 0; j = (j + 1) & mask) {
    const size_t home = Home(slots_[j].recno);
    const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = TSlot();
  --used_;
}

void TRecnoCounts::Clear() {
  BigBuffers::Vector<uint32_t>().swap(dense_);
  BigBuffers::Vector<TSlot>().swap(slots_);
  denseUsed_ = 0;
  used_ = 0;
  zero_ = 0;
}

size_t TMarkList::FirstIndexOf(uint32_t recno) const {
  const uint32_t count = occurrences_.Count(recno);
  if (count == 0) return Count();
  // A number that stands once and sits where the last lookup ended (or just
  // before it), first in the list, or just before the number replaced last
  // is found without a search: walking the marks step by step stays linear,
  // and so does deleting the marked records (each delete removes the first
  // number and renames the mark of the last record, the marks of the last
  // records standing one before the other).
  if (count == 1)
    for (const size_t at : {hint_, hint_ - 1, head_, replaced_ - 1})
      if (at >= head_ && at < items_.size() && items_[at] == recno) return (hint_ = at) - head_;
  hint_ = size_t(std::find(items_.begin() + std::ptrdiff_t(head_), items_.end(), recno) - items_.begin());
  return hint_ - head_;
}

void TMarkList::Compact() {
  if (head_ == 0 || head_ < items_.size() / 2) return;
  items_.erase(items_.begin(), items_.begin() + std::ptrdiff_t(head_));
  hint_ = hint_ >= head_ ? hint_ - head_ : 0;
  replaced_ = replaced_ >= head_ ? replaced_ - head_ : 0;
  head_ = 0;
}

void TMarkList::Forget(uint32_t recno) { occurrences_.Decrement(recno); }

uint16_t EndFlag() { return g_endFlag; }

void MarkListInit(TMarkList& list) { MarkListClear(list); }

void MarkListClear(TMarkList& list) {
  BigBuffers::Vector<uint32_t>().swap(list.items_);
  list.occurrences_.Clear();
  list.head_ = 0;
  list.hint_ = 0;
  list.replaced_ = 0;
}

int MarkListAdd(TMarkList& list, uint32_t recno) {
  list.items_.push_back(recno);
  list.occurrences_.Increment(recno);
  return 0;
}

bool MarkListAddNew(TMarkList& list, uint32_t recno) {
  if (!list.occurrences_.Increment(recno, true)) return false;
  list.items_.push_back(recno);
  return true;
}

void MarkListReserve(TMarkList& list, size_t more, uint32_t highest) {
  list.items_.reserve(list.items_.size() + more);
  list.occurrences_.Reserve(more, highest);
}

void MarkListRemove(TMarkList& list, uint32_t recno) {
  const size_t i = list.FirstIndexOf(recno);
  if (i == list.Count()) return;
  if (i == 0)
    ++list.head_;
  else
    list.items_.erase(list.items_.begin() + std::ptrdiff_t(list.head_ + i));
  list.Forget(recno);
  list.Compact();
}

int MarkListToggle(TMarkList& list, uint32_t recno) {
  if (MarkListContains(list, recno))
    MarkListRemove(list, recno);
  else
    MarkListAdd(list, recno);
  return 0;
}

void MarkListReplace(TMarkList& list, uint32_t oldRecno, uint32_t newRecno) {
  const size_t i = list.FirstIndexOf(oldRecno);
  if (i == list.Count()) return;
  list.replaced_ = list.head_ + i;
  list.items_[list.replaced_] = newRecno;
  list.Forget(oldRecno);
  list.occurrences_.Increment(newRecno);
}

bool MarkListContains(const TMarkList& list, uint32_t recno) {
  return list.occurrences_.Count(recno) != 0;
}

void MarkListCopy(const TMarkList& source, TMarkList& target) {
  if (&source == &target) return;
  TMarkList copy;
  for (uint32_t recno : source.Items()) MarkListAdd(copy, recno);
  target = std::move(copy);
}

uint32_t MarkListFirst(const TMarkList& list) {
  return Found(!list.Empty(), list.Empty() ? 0 : list.Items().front());
}

uint32_t MarkListLast(const TMarkList& list) {
  return Found(!list.Empty(), list.Empty() ? 0 : list.Items().back());
}

uint32_t MarkListNext(const TMarkList& list, uint32_t recno) {
  const size_t i = list.FirstIndexOf(recno);
  if (i + 1 >= list.Count()) return Found(false, 0);
  list.hint_ = list.head_ + i + 1;
  return Found(true, list.items_[list.hint_]);
}

uint32_t MarkListPrior(const TMarkList& list, uint32_t recno) {
  const size_t i = list.FirstIndexOf(recno);
  if (i == 0 || i >= list.Count()) return Found(false, 0);
  list.hint_ = list.head_ + i - 1;
  return Found(true, list.items_[list.hint_]);
}

void UnitInit() { g_endFlag = 0; }
void UnitDone() { g_endFlag = 0; }

}  // namespace MarkLists
