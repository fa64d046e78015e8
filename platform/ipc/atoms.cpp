/*
 * Keeps one process-wide table, made on first use, that maps atom numbers to their text and
 * reference count. A second map leads from the case-folded text back to the number, so equal texts
 * share one atom. AddAtom and ReleaseAtom add and remove an entry in both maps together, so a
 * lookup by number and one by text agree.
 */
#include "platform/ipc/atoms.h"

#include <algorithm>
#include <map>

namespace ipc {

namespace {

struct Atom {
  std::string text;
  uint32_t references = 0;
};

struct Table {
  std::map<uint32_t, Atom> atoms;
  std::map<std::string, uint32_t> byFolded;
  // Starts at 1 and only grows, so 0 stays free to mean a refused or unknown atom.
  uint32_t next = 1;
};

Table& Atoms() {
  static Table table;
  return table;
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCp1252(c);
  return out;
}

Atom* Find(uint32_t atom) {
  auto& t = Atoms();
  const auto it = t.atoms.find(atom);
  return it == t.atoms.end() ? nullptr : &it->second;
}

}  // namespace

char FoldCp1252(char c) {
  const auto u = uint8_t(c);
  if (u >= 'a' && u <= 'z') return char(u - 0x20);
  // Small letters 0xE0..0xFE move down by 0x20 onto their capitals, 0xE9 to 0xC9; 0xF7 stays as it
  // is.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return char(u - 0x20);
  switch (u) {
    case 0x9A: return char(0x8A);
    case 0x9C: return char(0x8C);
    case 0x9E: return char(0x8E);
    case 0xFF: return char(0x9F);
    default: return c;
  }
}

int CompareNoCaseCp1252(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = uint8_t(FoldCp1252(a[i])), y = uint8_t(FoldCp1252(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // On a common prefix the shorter text sorts first: "ab" against "abc" gives -1.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

uint32_t AddAtom(std::string_view text) {
  if (text.empty() || text.size() > 255 || text.find('\0') != std::string_view::npos) return 0;
  auto& t = Atoms();
  const std::string key = Folded(text);
  if (const auto it = t.byFolded.find(key); it != t.byFolded.end()) {
    ++t.atoms[it->second].references;
    return it->second;
  }
  const uint32_t atom = t.next++;
  t.atoms[atom] = Atom{std::string(text), 1};
  t.byFolded[key] = atom;
  return atom;
}

bool KeepAtom(uint32_t atom) {
  Atom* a = Find(atom);
  if (!a) return false;
  ++a->references;
  return true;
}

bool ReleaseAtom(uint32_t atom) {
  Atom* a = Find(atom);
  if (!a) return false;
  if (--a->references == 0) {
    auto& t = Atoms();
    // The folded key is made from the atom's own text, so it must be erased before the atom
    // itself.
    t.byFolded.erase(Folded(a->text));
    t.atoms.erase(atom);
  }
  return true;
}

const std::string* AtomText(uint32_t atom) {
  const Atom* a = Find(atom);
  return a ? &a->text : nullptr;
}

uint32_t FindAtom(std::string_view text) {
  auto& t = Atoms();
  const auto it = t.byFolded.find(Folded(text));
  return it == t.byFolded.end() ? 0 : it->second;
}

uint32_t AtomReferences(uint32_t atom) {
  const Atom* a = Find(atom);
  return a ? a->references : 0;
}

}  // namespace ipc
