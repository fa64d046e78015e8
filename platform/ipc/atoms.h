// The process-wide table of texts behind DDE string handles.
//
// What always holds:
//   1. Texts compare without regard to letter case in Windows-1252: a-z and
//      the accented small letters (à..þ without ÷, š, œ, ž, ÿ) equal their
//      capitals; nothing else is folded ("ß" stays itself).
//   2. An atom holds the text as it was first added and a count of
//      references; Add of an equal text answers the same atom and takes one
//      more reference, Release drops one, and the atom leaves the table with
//      its last. Atom numbers start at 1 and are never given out twice in a
//      process, so a stale number finds nothing.
//   3. Texts are 1 to 255 characters without NUL; others are refused (0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ipc {

// Letter case folded as rule 1 says.
char FoldCp1252(char c);
// -1, 0 or 1 of the folded texts, byte by byte.
int CompareNoCaseCp1252(std::string_view a, std::string_view b);

// The atom of the text, with one more reference; 0 when refused.
uint32_t AddAtom(std::string_view text);
// One more reference; false for an unknown atom.
bool KeepAtom(uint32_t atom);
// One reference less; false for an unknown atom.
bool ReleaseAtom(uint32_t atom);
// The text, or null for an unknown atom.
const std::string* AtomText(uint32_t atom);
// The atom of an equal text without taking a reference, or 0.
uint32_t FindAtom(std::string_view text);
// References the atom holds (0: unknown).
uint32_t AtomReferences(uint32_t atom);

}  // namespace ipc
