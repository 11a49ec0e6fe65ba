#pragma once

// What the read side of the file index shares among its parts (matches, listings, records and
// code): the record columns, reading a record from a row, and the reading connection.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/store/MivoraStore.h"

namespace mivora::store_reading {

// Every query that returns records selects these columns, in this order (see `recordFrom`).
inline constexpr const char* kRecordColumns =
    "id, path, name, is_dir, mtime, ctime, added, project_root, origin_app, source_url, domain, "
    "sender, service, description";

FileRecord recordFrom(const SQLiteDatabase::Row& row);

// "?,?,…" with `count` placeholders.
std::string placeholders(std::size_t count);

}  // namespace mivora::store_reading

namespace mivora {

// Defined here so that every part of the read side can use it.
template <class Read>
auto MivoraStore::reading(const std::stop_token& stop, Read&& read) {
  // Counts the statements a read ran on its connection, however it ends.
  struct Tally {
    const SQLiteDatabase& database;
    std::atomic<std::uint64_t>& total;
    const std::uint64_t before = database.statementsRun();
    ~Tally() { total += database.statementsRun() - before; }
  };
  std::lock_guard readLock(readMutex_);
  if (readerStale_.exchange(false) && reader_ && location_) {
    reader_ = openReader(*location_);
    fewDatedAnswers_ = {};
  }
  if (!reader_) {
    const Operation operation(*this);
    const SQLiteDatabase::Interruption interruption(*database_, stop);
    const Tally tally{*database_, statementsRead_};
    return read(*database_);
  }
  // Damage the reader meets is the file's: the store starts afresh as if a write had met it.
  struct DamageCheck {
    MivoraStore& store;
    ~DamageCheck() {
      if (!store.reader_->foundDamage()) return;
      const Operation operation(store);
      store.readerFoundDamage_ = true;
    }
  } damageCheck{*this};
  const SQLiteDatabase::Interruption interruption(*reader_, stop);
  const Tally tally{*reader_, statementsRead_};
  return read(*reader_);
}

}  // namespace mivora
