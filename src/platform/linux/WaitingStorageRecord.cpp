#include "platform/linux/WaitingStorageRecord.h"

#include <algorithm>
#include <system_error>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/linux/MountTable.h"

namespace mivora {
namespace {

long long millisecondsOf(Date date) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

}  // namespace

std::filesystem::path WaitingStorageRecord::programFile() {
  return paths::xdgStateHome() / "orvanta" / "waiting-storage.json";
}

WaitingStorageRecord::WaitingStorageRecord(std::filesystem::path file,
                                           std::chrono::milliseconds lockPatience)
    : file_(std::move(file)), lockPatience_(lockPatience) {}

WaitingStorageRecord::Storages WaitingStorageRecord::read() const {
  Storages record;
  std::ifstream stream(file_);
  if (!stream) return record;
  const nlohmann::json list = nlohmann::json::parse(stream, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return record;
  for (const nlohmann::json& item : list) {
    if (!item.is_array() || item.size() != 3 || !item[0].is_string() || !item[1].is_string() ||
        !item[2].is_number_integer())
      continue;
    const Date since(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(item[2].get<long long>())));
    record[item[0].get<std::string>()] = {item[1].get<std::string>(), since};
  }
  return record;
}

void WaitingStorageRecord::update(const std::string& storage, const std::string& lookAt,
                                  std::optional<Date> since) const {
  // Read, changed and written by one process at a time; a holder that keeps the lock past the
  // wait (its process stopped) does not keep the change from being made.
  std::error_code ignored;  // a folder that cannot be made leaves the lock unavailable
  std::filesystem::create_directories(file_.parent_path(), ignored);
  const FileLock lock(file_.string() + ".lock", lockPatience_);
  Storages record = read();
  const bool known = record.contains(storage);
  if (since) {
    record[storage] = {lookAt, *since};
  } else {
    record.erase(storage);
    if (!known) return;
  }
  const std::vector<std::string> points = MountTable::read();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [recorded, state] : record) {
    if (std::ranges::find(points, recorded) == points.end()) continue;
    list.push_back({recorded, state.first, millisecondsOf(state.second)});
  }
  (void)AtomicFile::write(file_, list.dump());
}

}  // namespace mivora
