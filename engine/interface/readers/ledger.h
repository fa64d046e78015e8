// The ledger of a writer's changes and the judgement of what readers beside
// it were given.
//
// The writer changes the items of POSTEN (see the tables below) and writes
// each change into the ledger twice, each line with one write() on a file
// opened to append, so that a line is whole whenever it is there:
//   "? <seq>"                      before the change begins,
//   "! <seq> <code>:<version>:<master> ..."  once it is confirmed, naming
//                                  every item the change touched (appended,
//                                  changed, moved to another master, deleted
//                                  with version -1, or moved to another
//                                  record number by a delete), with what it
//                                  holds after it.
// The first line, "! 0 ...", names the items the readers start from.
// A reader takes the ledger's length (its size) right before and right
// after each thing it asks of the engine: its window. For a window the
// ledger tells
//   - the items confirmed before it (every "!" line within its start),
//   - the changes that may have run during it (begun before its end, not
//     confirmed before its start), and so the items nobody touched during
//     it: those confirmed before it that none of these changes names;
//   - every version of an item that stood at some moment of it;
//   - the most items the table can have held during it.
// What a reader was given is judged against that and nothing else: an item
// given must hold a version that stood during the window, whole (every
// field follows from its code and version, which its name checks); no item
// twice; an answer that ends as whole (-11 at the end, 0 for a search
// chain's or an export's end) holds every untouched item it was asked for;
// no count beyond the most items; a refusal (-2) names a reason.
//
// An item's fields follow from its code and version: NAME (the key of the
// user index NAMEN) starts with a letter that jumps with the version, so
// that an edit moves the key far in the index, and carries code, version
// and a check of both; MENGE (the key of the user index MENGEN) repeats
// among items, so the index holds equal keys.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace readers_test {

constexpr int kMasters = 5;
constexpr int kMengen = 40;

inline int MengeOf(int code, int version) { return (code * 7 + version * 3) % kMengen; }

inline unsigned CheckOf(int code, int version) { return (unsigned(code) * 2654435761u ^ unsigned(version) * 40503u) % 65536u; }

inline std::string NameOf(int code, int version) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%04d-%03d-%04X", 'A' + (code * 7 + version * 11) % 26, code % 10000,
                version % 1000, CheckOf(code, version));
  return text;
}

// What a reader read of one item: its code, the version its name carries
// (-1: the name does not check itself against the code, MENGE or its own
// check: a torn or foreign record), its master.
struct TSeen {
  int code = 0;
  int version = -1;
  int master = 0;
  std::string name;
};

inline TSeen Seen(int code, const std::string& name, int menge, int master) {
  TSeen s{code, -1, master, name};
  char letter = 0;
  int c = 0, v = 0;
  unsigned check = 0;
  if (std::sscanf(name.c_str(), "%c%4d-%3d-%4X", &letter, &c, &v, &check) == 4 && c == code % 10000 &&
      NameOf(code, v) == name && MengeOf(code, v) == menge)
    s.version = v;
  return s;
}

// An item's state: version and master.
struct TState {
  int version = 0;
  int master = 0;
  friend auto operator<=>(const TState&, const TState&) = default;
};

struct TChange {
  size_t begun = 0;      // the ledger's size once its "?" line was there
  size_t confirmed = 0;  // the same for its "!" line; 0 while it runs
  std::vector<std::pair<int, TState>> touched;  // version -1: deleted
};

// A window's view of the ledger.
struct TWindow {
  std::map<int, TState> before;           // items confirmed before it
  std::set<int> touched;                  // items a change during it names
  std::set<std::pair<int, TState>> stood; // (code, state) that stood at some moment
  size_t most = 0;                        // the most items the table held
  bool Untouched(int code) const { return before.count(code) && !touched.count(code); }
  bool Stood(int code, int version, int master) const {
    return stood.count({code, TState{version, master}}) > 0;
  }
};

class TLedger {
 public:
  explicit TLedger(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) break;  // a line being written
      std::istringstream line(text.substr(at, end - at));
      at = end + 1;
      char kind = 0;
      size_t seq = 0;
      line >> kind >> seq;
      if (changes_.size() <= seq) changes_.resize(seq + 1);
      TChange& c = changes_[seq];
      if (kind == '?') {
        c.begun = at;
      } else {
        c.confirmed = at;
        std::string item;
        while (line >> item) {
          int code = 0, version = 0, master = 0;
          if (std::sscanf(item.c_str(), "%d:%d:%d", &code, &version, &master) == 3)
            c.touched.push_back({code, TState{version, master}});
        }
      }
    }
  }

  size_t Changes() const { return changes_.size(); }

  TWindow Window(size_t start, size_t end) const {
    TWindow w;
    std::vector<const TChange*> during;
    for (const TChange& c : changes_) {
      if (c.confirmed != 0 && c.confirmed <= start) {
        for (const auto& [code, state] : c.touched) {
          if (state.version < 0)
            w.before.erase(code);
          else
            w.before[code] = state;
        }
      } else if (c.begun <= end) {
        during.push_back(&c);
      }
    }
    size_t added = 0;
    for (const auto& [code, state] : w.before) w.stood.insert({code, state});
    for (const TChange* c : during) {
      for (const auto& [code, state] : c->touched) {
        w.touched.insert(code);
        if (state.version >= 0) {
          w.stood.insert({code, state});
          if (!w.before.count(code)) ++added;
        }
      }
    }
    w.most = w.before.size() + added;
    return w;
  }

 private:
  std::vector<TChange> changes_;
};

}  // namespace readers_test
