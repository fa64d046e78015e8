// The sample project "Bestellungen": a small German order database that the
// generator writes into a folder, made entirely by our own writers: the
// tables, their indexes, records, memos and pictures through the engine's
// exported interface; forms, reports, the program module, the job, the
// project file and its configuration through the runtime's classes. The
// configuration gives the customers' form a window of its own, so the
// program opens it by itself at start.
//
// What always holds:
//   1. The records come from a fixed pseudo-random sequence (TSampleRandom)
//      and nothing else: no clock, no process state, no address reaches a
//      written byte, so two runs into two folders give the same bytes in
//      every file.
//   2. MakeSample writes into an existing empty folder and leaves every
//      table closed; it answers 0, or a negative step number with the
//      engine's or writer's complaint in the error text.
//   3. The counts below are the counts written: KUNDEN kCustomers records,
//      ARTIKEL kArticles, BESTELLUNGEN kOrders; every order links one
//      customer and one article, and that link alone makes it the
//      customer's order (nothing else records whose order it is). The
//      customers' relation field "Interessen" holds up to kMaxInterests
//      different articles per customer.
//   4. Texts are Windows-1252, as the engine and the runtime keep them.
//   5. Every link field of every form, its table views' rows included,
//      names the form of its linked table, so "...", F4 and a key that names
//      no record open that form to choose from.
//   6. The module's program file is compiled in the session the runtime
//      makes (the project's tables opened in the project's order, the
//      runtime's host commands registered), since compiled code names
//      tables and host commands by their numbers in that session.
#pragma once

#include <cstdint>
#include <string>

namespace sample {

constexpr int32_t kCustomers = 150, kArticles = 40, kOrders = 810, kMaxInterests = 3;

// The files the project consists of (upper case, as the project keeps them).
inline constexpr const char *kProjectFile = "Bestellungen.QPJ", *kConfigFile = "Bestellungen.CFG";
inline constexpr const char *kCustomerTable = "KUNDEN.DAT", *kArticleTable = "ARTIKEL.DAT",
                           *kOrderTable = "BESTELLUNGEN.DAT", *kWordTable = "WORTE.DAT";
inline constexpr const char *kCustomerForm = "KUNDEN.FRM", *kOrderForm = "BESTELL.FRM", *kArticleForm = "ARTIKEL.FRM",
                           *kSearchForm = "SUCHEN.FRM";
// The names the project gives the forms of the linked tables.
inline constexpr const char *kCustomerFormName = "Kunden", *kArticleFormName = "Artikel";
inline constexpr const char *kCustomerReport = "KUNDLIST.BER", *kOrderReport = "BESTSUM.BER";
inline constexpr const char *kModuleFile = "KUNDEN.MOD", *kJobFile = "BESTLIST.JOB";
// A letter of three lines, the text file the help's examples of the text
// file functions read in the project's folder.
inline constexpr const char* kLetterFile = "BRIEF.TXT";

// The link fields of the orders: the engine names a link field after its
// target, and finds it by that name.
inline constexpr const char *kCustomerLink = "Kunde: (KUNDEN)", *kArticleLink = "Artikel: (ARTIKEL)";

// The relation tables of the customers' relation fields and the index names.
inline constexpr const char* kInterestsRelation = "INTERESSEN";
inline constexpr const char* kFullTextRelation = "VOLLTEXT";
inline constexpr const char *kNameIndex = "NAMEN", *kCityIndex = "ORTE", *kDateIndex = "DATUM",
                           *kCustomerIndex = "KUNDE";

// A linear congruential sequence with a fixed start: the same numbers on
// every machine.
class TSampleRandom {
 public:
  explicit TSampleRandom(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // 0 .. count - 1.
  int32_t Below(int32_t count) { return int32_t(Next() % uint32_t(count)); }

 private:
  uint32_t state_;
};

// Writes the sample project into folder: 0, or a negative step number with
// the reason in error.
int32_t MakeSample(const std::string& folder, std::string& error);

}  // namespace sample
