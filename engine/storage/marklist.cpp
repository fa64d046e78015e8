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
  // How many counted numbers (and recno) lie in (2^(b-1), 2^b], for each b.
  std::array<size_t, 33> inBits{};
  size_t total = 1;
  ++inBits[size_t(std::bit_width(recno - 1))];
  for (size_t i = 0; i < dense_.size(); ++i)
    if (dense_[i] != 0) {
      ++inBits[size_t(std::bit_width(i))];
      ++total;
    }
  for (const TSlot& s : slots_)
    if (s.recno != 0) {
      ++inBits[size_t(std::bit_width(s.recno - 1))];
      ++total;
    }
  // The largest power of two of which more than half the numbers count.
  size_t dense = 0;
  size_t below = 0;
  for (size_t b = 0; b < 32 && (size_t(1) << b) / 2 < total; ++b) {
    below += inBits[b];
    if (below > (size_t(1) << b) / 2) dense = size_t(1) << b;
  }
  BigBuffers::Vector<uint32_t> oldDense(dense);
  BigBuffers::Vector<TSlot> oldSlots;
  oldDense.swap(dense_);
  oldSlots.swap(slots_);
  used_ = 0;
  // Numbers above the dense part, the new one among them: at most half the
  // slots.
  size_t strays = 0;
  for (size_t i = dense; i < oldDense.size(); ++i) strays += oldDense[i] != 0;
  for (const TSlot& s : oldSlots) strays += s.recno != 0 && s.recno > dense;
  strays += recno > dense;
  if (strays != 0) slots_ = BigBuffers::Vector<TSlot>(std::bit_ceil(std::max<size_t>(16, strays * 2 + 2)));
  auto put = [&](uint32_t number, uint32_t count) {
    if (number <= dense) {
      dense_[number - 1] = count;
      return;
    }
    TSlot& s = slots_[Find(number)];
    s.recno = number;
    s.count = count;
    ++used_;
  };
  for (size_t i = 0; i < oldDense.size(); ++i)
    if (oldDense[i] != 0) put(uint32_t(i + 1), oldDense[i]);
  for (const TSlot& s : oldSlots)
    if (s.recno != 0) put(s.recno, s.count);
}

bool TRecnoCounts::Increment(uint32_t recno, bool onlyNew) {
  if (recno - 1 < dense_.size()) {
    uint32_t& c = dense_[recno - 1];
    if (onlyNew && c != 0) return false;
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
      ++dense_[recno - 1];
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
    if (dense_[recno - 1] > 0) --dense_[recno - 1];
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
  used_ = 0;
  zero_ = 0;
}

size_t TMarkList::FirstIndexOf(uint32_t recno) const {
  const uint32_t count = occurrences_.Count(recno);
  if (count == 0) return items_.size();
  // A number that stands once and sits where the last lookup ended is found
  // without a search: walking the marks step by step stays linear.
  if (count == 1 && hint_ < items_.size() && items_[hint_] == recno) return hint_;
  hint_ = size_t(std::find(items_.begin(), items_.end(), recno) - items_.begin());
  return hint_;
}

void TMarkList::Forget(uint32_t recno) { occurrences_.Decrement(recno); }

uint16_t EndFlag() { return g_endFlag; }

void MarkListInit(TMarkList& list) { MarkListClear(list); }

void MarkListClear(TMarkList& list) {
  BigBuffers::Vector<uint32_t>().swap(list.items_);
  list.occurrences_.Clear();
  list.hint_ = 0;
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

void MarkListReserve(TMarkList& list, size_t more) { list.items_.reserve(list.items_.size() + more); }

void MarkListRemove(TMarkList& list, uint32_t recno) {
  size_t i = list.FirstIndexOf(recno);
  if (i == list.items_.size()) return;
  list.items_.erase(list.items_.begin() + std::ptrdiff_t(i));
  list.Forget(recno);
}

int MarkListToggle(TMarkList& list, uint32_t recno) {
  if (MarkListContains(list, recno))
    MarkListRemove(list, recno);
  else
    MarkListAdd(list, recno);
  return 0;
}

void MarkListReplace(TMarkList& list, uint32_t oldRecno, uint32_t newRecno) {
  size_t i = list.FirstIndexOf(oldRecno);
  if (i == list.items_.size()) return;
  list.items_[i] = newRecno;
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
  size_t i = list.FirstIndexOf(recno);
  if (i + 1 >= list.items_.size()) return Found(false, 0);
  list.hint_ = i + 1;
  return Found(true, list.items_[i + 1]);
}

uint32_t MarkListPrior(const TMarkList& list, uint32_t recno) {
  size_t i = list.FirstIndexOf(recno);
  if (i == 0 || i >= list.items_.size()) return Found(false, 0);
  list.hint_ = i - 1;
  return Found(true, list.items_[i - 1]);
}

void UnitInit() { g_endFlag = 0; }
void UnitDone() { g_endFlag = 0; }

}  // namespace MarkLists
