// Random tables for the tests that compare reads through the exports: the
// fields planned for ZetRltnCreate (their names, types and sizes) and random
// texts of mixed case with umlauts, "ß", blanks and digits, some empty.
//
// The plan is one per program: a test fills it, creates its table from it
// with PlannedFields, and reads the fields' names from it afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"

namespace random_fields {

struct TFieldPlan {
  std::string name;
  uint16_t type, parameter;
};

inline std::vector<TFieldPlan>& Plan() {
  static std::vector<TFieldPlan> plan;
  return plan;
}

// The field definer of ZetRltnCreate for the plan.
inline void PlannedFields(int32_t field, ZetFieldDef* def, uint32_t) {
  const TFieldPlan& f = Plan()[size_t(field - 1)];
  std::strcpy(def->name, f.name.c_str());
  def->second[0] = 0;
  def->type = f.type;
  def->parameter = f.parameter;
}

// A text of up to longest characters (Windows-1252).
inline std::string RandomText(std::mt19937& random, size_t longest) {
  static const char* const pieces[] = {"a", "Z", "m", "Q", " ", "\xe4", "\xf6", "\xfc", "\xc4", "\xd6", "\xdc",
                                       "\xdf", "0", "7", "-", ".", "Stra\xdf\x65", "M\xfcller", "x"};
  std::string text;
  const size_t length = std::uniform_int_distribution<size_t>(0, longest)(random);
  while (text.size() < length) text += pieces[random() % std::size(pieces)];
  return text.substr(0, length);
}

}  // namespace random_fields
