#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace mivora::testenv {

// Counts the bytes SQLite reads from the files under a folder (a database and its write-ahead
// log), the work a statement does on disk whatever its page cache held before the connection
// opened. While one lives, SQLite's default file layer is a thin layer of its own over the
// system's, which hands every call on unchanged; connections opened meanwhile use it for the
// rest of their lives, so open the store after making one. No memory-mapped reads are offered,
// so every page SQLite reads from a file passes through the counted reads.
class CountedReads {
 public:
  explicit CountedReads(const std::filesystem::path& folder) {
    Layer& layer = Layer::shared();
    {
      std::lock_guard lock(layer.mutex);
      // SQLite names files by their full path, links resolved.
      layer.folder = std::filesystem::weakly_canonical(std::filesystem::absolute(folder)).string();
    }
    layer.bytes = 0;
    EXPECT_EQ(sqlite3_vfs_register(&layer.vfs, /*makeDflt=*/1), SQLITE_OK);
  }
  ~CountedReads() {
    Layer& layer = Layer::shared();
    sqlite3_vfs_register(layer.real, /*makeDflt=*/1);
    std::lock_guard lock(layer.mutex);
    layer.folder.clear();
  }
  CountedReads(const CountedReads&) = delete;
  CountedReads& operator=(const CountedReads&) = delete;

  // The bytes read from the folder's files since the last reset (or since made).
  std::uint64_t bytes() const { return Layer::shared().bytes; }
  void reset() { Layer::shared().bytes = 0; }

 private:
  // One for the process: files opened through it may outlive any one CountedReads.
  struct Layer {
    static Layer& shared() {
      static Layer* const layer = new Layer();
      return *layer;
    }

    Layer() : real(sqlite3_vfs_find(nullptr)) {
      vfs = *real;
      vfs.zName = "mivora-counted-reads";
      vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
      vfs.pNext = nullptr;
      vfs.xOpen = &open;
      methods.iVersion = 2;  // without xFetch: every page is read through xRead
      methods.xClose = [](sqlite3_file* f) {
        const int result = inner(f)->pMethods->xClose(inner(f));
        f->pMethods = nullptr;
        return result;
      };
      methods.xRead = [](sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
        if (static_cast<File*>(static_cast<void*>(f))->watched) shared().bytes += amount;
        return inner(f)->pMethods->xRead(inner(f), out, amount, offset);
      };
      methods.xWrite = [](sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
        return inner(f)->pMethods->xWrite(inner(f), in, amount, offset);
      };
      methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        return inner(f)->pMethods->xTruncate(inner(f), size);
      };
      methods.xSync = [](sqlite3_file* f, int flags) {
        return inner(f)->pMethods->xSync(inner(f), flags);
      };
      methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return inner(f)->pMethods->xFileSize(inner(f), size);
      };
      methods.xLock = [](sqlite3_file* f, int level) {
        return inner(f)->pMethods->xLock(inner(f), level);
      };
      methods.xUnlock = [](sqlite3_file* f, int level) {
        return inner(f)->pMethods->xUnlock(inner(f), level);
      };
      methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
      };
      methods.xFileControl = [](sqlite3_file* f, int op, void* argument) {
        return inner(f)->pMethods->xFileControl(inner(f), op, argument);
      };
      methods.xSectorSize = [](sqlite3_file* f) {
        return inner(f)->pMethods->xSectorSize(inner(f));
      };
      methods.xDeviceCharacteristics = [](sqlite3_file* f) {
        return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
      };
      methods.xShmMap = [](sqlite3_file* f, int page, int pageSize, int extend,
                           void volatile** out) {
        return inner(f)->pMethods->xShmMap(inner(f), page, pageSize, extend, out);
      };
      methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
      };
      methods.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
      methods.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
        return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag);
      };
    }

    // Ours, followed by the system layer's own file.
    struct alignas(16) File {
      sqlite3_file base;
      bool watched;
    };

    static sqlite3_file* inner(sqlite3_file* f) {
      return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags,
                    int* outFlags) {
      Layer& layer = shared();
      auto* file = static_cast<File*>(static_cast<void*>(f));
      {
        std::lock_guard lock(layer.mutex);
        file->watched = name != nullptr && !layer.folder.empty() &&
                        std::string(name).starts_with(layer.folder + "/");
      }
      sqlite3_file* system = inner(f);
      system->pMethods = nullptr;
      const int result = layer.real->xOpen(layer.real, name, system, flags, outFlags);
      f->pMethods = system->pMethods != nullptr ? &layer.methods : nullptr;
      return result;
    }

    sqlite3_vfs* const real;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    std::mutex mutex;
    std::string folder;  // guarded by mutex
    std::atomic<std::uint64_t> bytes = 0;
  };
};

}  // namespace mivora::testenv
