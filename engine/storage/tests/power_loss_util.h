// Disk states a machine stop may leave, built from a journal of a run's
// changes and syncs (platform::StartJournal): what the storage tests and
// the full-text tests open and check after a power loss.
//
// A state after the first `cut` entries holds every change up to the cut in
// order, except writes no later sync of their file covers: each of those is
// kept or lost at random (or, with prefixes, a random number of the first
// ones per file is kept), and of such a write kept that crosses page
// boundaries (platform::kTearPage), each page's part may be lost on its own
// (half the time), within the file only (no holes). Renames carry a file's
// unsynced writes along.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace power_loss_test {

namespace fs = std::filesystem;
using platform::JournalEntry;

// Builds the files a power loss after the first `cut` journal entries may
// leave in `into`, from the files in `base` (the state when the journal
// started, in directory `from`): every change up to the cut in order, except
// writes made after the last sync of their file, of which each is kept or
// lost at random (or, with prefixes, a random number of the first ones per
// file is kept); of such a write kept that crosses page boundaries, each
// page's part may be lost on its own (half the time).
inline void BuildLossState(const std::vector<JournalEntry>& journal, size_t cut, const fs::path& from,
                           const fs::path& base, const fs::path& into, std::mt19937& rng, bool prefixes) {
  fs::create_directories(into);
  for (const auto& e : fs::directory_iterator(base)) fs::copy_file(e.path(), into / e.path().filename());
  // Which writes are not covered by a later sync of their file.
  std::map<std::string, std::vector<size_t>> unsynced;
  for (size_t i = 0; i < cut; ++i) {
    const JournalEntry& e = journal[i];
    switch (e.kind) {
      case JournalEntry::Kind::Write: unsynced[e.path].push_back(i); break;
      case JournalEntry::Kind::Sync: unsynced.erase(e.path); break;
      case JournalEntry::Kind::Rename: {
        auto moved = std::move(unsynced[e.path]);
        unsynced.erase(e.path);
        unsynced[e.target] = std::move(moved);
        break;
      }
      default: break;
    }
  }
  std::set<size_t> lost, torn;
  for (const auto& [path, writes] : unsynced) {
    const size_t keep = prefixes ? rng() % (writes.size() + 1) : writes.size();
    for (size_t k = 0; k < writes.size(); ++k) {
      if (k >= keep || (!prefixes && rng() % 2 == 0))
        lost.insert(writes[k]);
      else if (rng() % 2 == 0)
        torn.insert(writes[k]);
    }
  }
  const auto local = [&](const std::string& path) { return into / fs::path(path).lexically_relative(from); };
  for (size_t i = 0; i < cut; ++i) {
    const JournalEntry& e = journal[i];
    if (lost.count(i)) continue;
    switch (e.kind) {
      case JournalEntry::Kind::Write: {
        if (!fs::exists(local(e.path))) std::ofstream(local(e.path), std::ios::binary);
        std::fstream f(local(e.path), std::ios::binary | std::ios::in | std::ios::out);
        for (size_t from = 0; from < e.data.size();) {
          const uint64_t at = e.position + from;
          const size_t to = std::min<size_t>(e.data.size(), size_t(at / platform::kTearPage + 1) *
                                                                   size_t(platform::kTearPage) - size_t(e.position));
          // A part lost beyond the file's end would leave a hole: parts
          // are lost only within the file.
          if (!torn.count(i) || rng() % 2 == 0 || at >= fs::file_size(local(e.path))) {
            f.seekp(std::streamoff(at));
            f.write(reinterpret_cast<const char*>(e.data.data() + from), std::streamsize(to - from));
            f.flush();
          }
          from = to;
        }
        break;
      }
      case JournalEntry::Kind::Truncate:
        if (!fs::exists(local(e.path))) std::ofstream(local(e.path), std::ios::binary);
        fs::resize_file(local(e.path), e.position);
        break;
      case JournalEntry::Kind::Rename: fs::rename(local(e.path), local(e.target)); break;
      case JournalEntry::Kind::Delete: fs::remove(local(e.path)); break;
      case JournalEntry::Kind::Sync: break;
    }
  }
}

// Builds in `into` the state a power loss after the whole journal may leave
// that kept every change but the removals of files that no later sync of
// their directory covers: those files stay as they were when removed.
inline void BuildStateUndoingRemovals(const std::vector<JournalEntry>& journal, const fs::path& from,
                                      const fs::path& base, const fs::path& into) {
  const auto folder = [](const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    return p.has_filename() ? p : p.parent_path();
  };
  std::vector<JournalEntry> kept;
  std::set<std::string> written;
  for (size_t i = 0; i < journal.size(); ++i) {
    const JournalEntry& e = journal[i];
    const auto syncsFolder = [&](const JournalEntry& later) {
      return later.kind == JournalEntry::Kind::Sync && folder(later.path) == fs::path(e.path).parent_path();
    };
    if (e.kind == JournalEntry::Kind::Delete && std::none_of(journal.begin() + long(i) + 1, journal.end(), syncsFolder))
      continue;
    if (e.kind == JournalEntry::Kind::Write || e.kind == JournalEntry::Kind::Truncate) written.insert(e.path);
    kept.push_back(e);
  }
  // Every write kept: each file synced at the end.
  for (const std::string& path : written) {
    JournalEntry sync;
    sync.kind = JournalEntry::Kind::Sync;
    sync.path = path;
    kept.push_back(std::move(sync));
  }
  std::mt19937 rng(0);
  BuildLossState(kept, kept.size(), from, base, into, rng, false);
}

}  // namespace power_loss_test
