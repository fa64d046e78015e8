// Counting the syncs each side of a benchmark makes, so that a phase with
// syncs on can print them per run beside its ratio.
//
// What holds:
//   - ours: LOWFILES::SyncsMade(), the engine's own count of the syncs that
//     reached the system (files and directories), read before and after;
//   - SQLite: CountSqliteSyncs() puts a shim in front of the default VFS
//     (made the default, so every connection opened after it goes through
//     it); each xSync call of a file counts one. The shim passes every
//     call on unchanged, shared memory and memory maps included, so WAL
//     works as without it. A directory's sync SQLite makes inside an xSync
//     (a new journal's entry) is not counted apart;
//   - PrintSyncs prints one line of its own, after the ratio lines.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/base/lowfiles.h"

namespace bench {

namespace sync_count_detail {

struct TFile {
  sqlite3_file base;
  sqlite3_file* real;  // the default VFS's file, right behind this one
};
inline sqlite3_vfs* g_real = nullptr;
inline sqlite3_vfs g_vfs{};
inline sqlite3_io_methods g_methods{};
inline uint64_t g_syncs = 0;

inline sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<TFile*>(f)->real; }

inline void MakeMethods(const sqlite3_io_methods* real) {
  g_methods.iVersion = real->iVersion < 3 ? real->iVersion : 3;
  g_methods.xClose = [](sqlite3_file* f) {
    sqlite3_file* r = Real(f);
    const int rc = r->pMethods->xClose(r);
    f->pMethods = nullptr;
    return rc;
  };
  g_methods.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return Real(f)->pMethods->xRead(Real(f), p, n, at);
  };
  g_methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    return Real(f)->pMethods->xWrite(Real(f), p, n, at);
  };
  g_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); };
  g_methods.xSync = [](sqlite3_file* f, int flags) {
    ++g_syncs;
    return Real(f)->pMethods->xSync(Real(f), flags);
  };
  g_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
  };
  g_methods.xLock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); };
  g_methods.xUnlock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); };
  g_methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  };
  g_methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  };
  g_methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
  g_methods.xDeviceCharacteristics = [](sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  };
  g_methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p);
  };
  g_methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  };
  g_methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
  g_methods.xShmUnmap = [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); };
  g_methods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    return Real(f)->pMethods->xFetch(Real(f), at, n, p);
  };
  g_methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), at, p);
  };
}

}  // namespace sync_count_detail

// Puts the counting shim in front of the default VFS (once).
inline void CountSqliteSyncs() {
  using namespace sync_count_detail;
  if (g_real) return;
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = *g_real;
  g_vfs.zName = "bench-sync-count";
  g_vfs.szOsFile = int(sizeof(TFile)) + g_real->szOsFile;
  g_vfs.pNext = nullptr;
  g_vfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
    TFile* file = reinterpret_cast<TFile*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = g_real->xOpen(g_real, name, file->real, flags, out);
    if (file->real->pMethods) {
      if (g_methods.xClose == nullptr) MakeMethods(file->real->pMethods);
      f->pMethods = &g_methods;
    } else {
      f->pMethods = nullptr;
    }
    return rc;
  };
  // The rest of the VFS calls take the VFS itself: the real one's.
  g_vfs.xDelete = [](sqlite3_vfs*, const char* name, int dirSync) { return g_real->xDelete(g_real, name, dirSync); };
  g_vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
  };
  g_vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
  };
  g_vfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); };
  g_vfs.xDlError = [](sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); };
  g_vfs.xDlSym = [](sqlite3_vfs*, void* handle, const char* name) { return g_real->xDlSym(g_real, handle, name); };
  g_vfs.xDlClose = [](sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); };
  g_vfs.xRandomness = [](sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); };
  g_vfs.xSleep = [](sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); };
  g_vfs.xCurrentTime = [](sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); };
  g_vfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); };
  g_vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); };
  g_vfs.xSetSystemCall = [](sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
    return g_real->xSetSystemCall(g_real, name, p);
  };
  g_vfs.xGetSystemCall = [](sqlite3_vfs*, const char* name) { return g_real->xGetSystemCall(g_real, name); };
  g_vfs.xNextSystemCall = [](sqlite3_vfs*, const char* name) { return g_real->xNextSystemCall(g_real, name); };
  sqlite3_vfs_register(&g_vfs, 1);
}

// xSync calls of SQLite's files since CountSqliteSyncs.
inline uint64_t SqliteSyncs() { return sync_count_detail::g_syncs; }

// Each side's syncs in one run of a phase, counted between Start and Stop.
struct SyncCount {
  uint64_t ours = 0, peer = 0;
  uint64_t oursFrom = 0, peerFrom = 0;
  void StartOurs() { oursFrom = LOWFILES::SyncsMade(); }
  void StopOurs() { ours = LOWFILES::SyncsMade() - oursFrom; }
  void StartPeer() { peerFrom = SqliteSyncs(); }
  void StopPeer() { peer = SqliteSyncs() - peerFrom; }
};

// One line after the ratio lines: the syncs each side made in one run of
// the phase (the last run; every run of it does the same work).
inline void PrintSyncs(const std::string& phase, const SyncCount& c) {
  std::printf("  syncs in one run, %s: ours %llu (files and directories), sqlite %llu (xSync calls)\n",
              phase.c_str(), static_cast<unsigned long long>(c.ours), static_cast<unsigned long long>(c.peer));
}

}  // namespace bench
