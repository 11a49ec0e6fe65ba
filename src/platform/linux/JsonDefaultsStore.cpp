#include "platform/linux/JsonDefaultsStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <system_error>

#include "core/runtime/FailureReport.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/linux/NoReplaceRename.h"

namespace mivora {
namespace {

using nlohmann::json;

std::optional<DefaultsValue> fromJson(const json& value) {
  if (value.is_boolean()) return DefaultsValue(value.get<bool>());
  if (value.is_number_integer()) return DefaultsValue(value.get<std::int64_t>());
  if (value.is_number_float()) return DefaultsValue(value.get<double>());
  if (value.is_string()) return DefaultsValue(value.get<std::string>());
  if (value.is_array()) {
    std::vector<std::string> texts;
    for (const auto& item : value) {
      if (!item.is_string()) return DefaultsValue(value.dump());
      texts.push_back(item.get<std::string>());
    }
    return DefaultsValue(std::move(texts));
  }
  // Any other shape reads as its JSON text: present, but of no expected type.
  return DefaultsValue(value.dump());
}

// Deeper than any setting nests; writing back a deeper value would recurse once per level.
constexpr int kMaxNesting = 64;

// The file's object; nothing when it is no JSON object, holds a number no double holds, or
// nests deeper than settings do.
std::optional<json> settingsObject(std::istream& input) {
  bool tooDeep = false;
  const json::parser_callback_t refuseDeepValues =
      [&tooDeep](int depth, json::parse_event_t, json&) {
        if (depth > kMaxNesting) tooDeep = true;
        return !tooDeep;  // discarding keeps the deep part from being built at all
      };
  try {
    json parsed = json::parse(input, refuseDeepValues);
    if (tooDeep || !parsed.is_object()) return std::nullopt;
    return parsed;
  } catch (const json::exception&) {
    return std::nullopt;
  } catch (const std::ios_base::failure&) {  // the file stopped being readable halfway
    return std::nullopt;
  }
}

// A settings file as read: its object, or why it has none. A link to a file is followed: it
// may be the user's own arrangement of their settings.
struct SettingsFile {
  std::optional<json> settings;
  std::string problem;  // empty when the file was read, or is not there
};

SettingsFile readSettingsFile(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_type type = fs::status(file, error).type();
  if (type == fs::file_type::not_found) return {};
  if (error) return {std::nullopt, "it cannot be reached: " + error.message()};
  if (type == fs::file_type::directory) return {std::nullopt, "it is a folder, not a file"};
  if (type != fs::file_type::regular) return {std::nullopt, "it is no regular file"};
  std::ifstream input(file, std::ios::binary);
  if (!input) return {std::nullopt, "it cannot be opened"};
  if (auto parsed = settingsObject(input)) return {std::move(parsed), {}};
  return {std::nullopt, "it holds no settings this program wrote"};
}

json toJson(const DefaultsValue& value) {
  return std::visit([](const auto& v) { return json(v); }, value);
}

// The file a write replaces: the settings file, or the file it leads to when it is a link to
// one (the settings kept with the user's other dotfiles, say), so that the link stays. A link
// to a file not made yet leads to where the write makes it.
std::filesystem::path writtenFile(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  constexpr int kMostLinks = 40;  // as the kernel follows at most
  fs::path at = file;
  for (int link = 0; link < kMostLinks; ++link) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
    const fs::path leadsTo = fs::read_symlink(at, error);
    if (error) return file;
    // Not made lexical: ".." after a linked folder is its target's parent, as the kernel reads it.
    at = leadsTo.is_absolute() ? leadsTo : at.parent_path() / leadsTo;
  }
  return file;  // a loop of links: replaced as any unreadable file
}

// How many names a set-aside copy is given a try under ("-2", "-3", … after its time).
constexpr int kMostAsideNames = 1000;

// Where a set-aside file went: its new name, or why it stayed.
struct SetAside {
  std::optional<std::string> name;
  std::string problem;
};

// Moves `file` to `aside`, or to `aside` followed by "-2", "-3", … while that name is taken;
// never over another file.
SetAside moveAside(const std::filesystem::path& file, const std::string& aside) {
  namespace fs = std::filesystem;
  for (int attempt = 1; attempt <= kMostAsideNames; ++attempt) {
    const std::string name = attempt == 1 ? aside : aside + "-" + std::to_string(attempt);
    errno = 0;
    const FileMover::Outcome moved = renameWithoutReplacing(file, name);
    if (moved == FileMover::Outcome::moved) return {name, {}};
    if (moved == FileMover::Outcome::destinationExists) continue;
    const int error = errno;
    // A file system that cannot rename without replacing moves only files so: a folder in the
    // settings file's place is moved by a plain rename to the name nothing has.
    std::error_code ignored;
    if (fs::symlink_status(name, ignored).type() != fs::file_type::not_found) {
      return {std::nullopt, error != 0 ? std::strerror(error) : "it could not be renamed"};
    }
    std::error_code renamed;
    fs::rename(file, name, renamed);
    if (renamed) return {std::nullopt, renamed.message()};
    return {name, {}};
  }
  return {std::nullopt, "every name for a copy is taken"};
}

}  // namespace

JsonDefaultsStore::JsonDefaultsStore(std::filesystem::path file) : file_(std::move(file)) { load(); }

JsonDefaultsStore::~JsonDefaultsStore() { finishWrites(); }

std::filesystem::path JsonDefaultsStore::defaultLocation() {
  return paths::userDefaultsFile();
}

void JsonDefaultsStore::load() {
  SettingsFile read = readSettingsFile(file_);
  if (read.settings) stored_ = std::move(*read.settings);
  if (read.problem.empty()) return;
  setAside(read.problem, "the settings start from their defaults");
}

bool JsonDefaultsStore::setAside(const std::string& problem, const std::string& consequence) const {
  // Keep an unreadable file for the user instead of overwriting it at the next write, and
  // beside any copy set aside before (two in one second too).
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const SetAside moved = moveAside(file_, file_.string() + ".corrupt-" + std::to_string(stamp));
  const std::string kept = moved.name ? "it was set aside as " + *moved.name
                                      : "it could not be set aside (" + moved.problem + ")";
  FailureReport::shared().note("settings file", "the file " + file_.string() +
                                                    " could not be read as settings (" + problem +
                                                    "); " + kept + " and " + consequence);
  return moved.name.has_value();
}

void JsonDefaultsStore::registerDefaults(const std::map<std::string, DefaultsValue>& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults) registered_[key] = value;
}

std::optional<DefaultsValue> JsonDefaultsStore::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (const auto entry = stored_.find(key); entry != stored_.end()) return fromJson(*entry);
  if (const auto entry = registered_.find(key); entry != registered_.end()) return entry->second;
  return std::nullopt;
}

std::optional<json> JsonDefaultsStore::currentSettings() const {
  SettingsFile read = readSettingsFile(file_);
  if (read.settings) return std::move(read.settings);
  if (read.problem.empty()) return json::object();  // not there: removed by hand, or never written
  // Made unreadable since the start (a hand edit cut short): kept aside, and what this program
  // holds written in its place.
  if (!setAside(read.problem, "the settings Orvanta holds were written in its place")) {
    return std::nullopt;
  }
  return stored_;
}

std::filesystem::path JsonDefaultsStore::lockFile() const { return file_.string() + ".lock"; }

bool JsonDefaultsStore::writeUnwritten() {
  std::optional<json> settings = currentSettings();
  if (!settings) {
    lastWriteFailure_ = file_.string() + " can't be read or set aside";
    return false;
  }
  for (const std::string& unwritten : unwritten_) (*settings)[unwritten] = stored_[unwritten];
  const std::filesystem::path written = writtenFile(file_);
  if (AtomicFile::write(written, settings->dump(2) + "\n", 0600) != AtomicFile::Error::none) {
    lastWriteFailure_ = written.parent_path().string() + " can't be written";
    return false;
  }
  lastWriteFailure_.reset();
  unwritten_.clear();
  stored_ = std::move(*settings);
  return true;
}

void JsonDefaultsStore::set(const std::string& key, const DefaultsValue& value) {
  std::lock_guard lock(mutex_);
  stored_[key] = toJson(value);
  unwritten_.insert(key);
  // The store's thread, waiting for the lock, writes this key with the others.
  if (waitingForLock_) return;
  std::error_code ignored;
  // The lock file lives beside the settings: their folder is made first, as a write makes it.
  if (std::filesystem::create_directories(file_.parent_path(), ignored)) {
    ::chmod(file_.parent_path().c_str(), 0700);
  }
  // Another process writing meanwhile is waited for; a lock that cannot be had at all (a
  // folder in its place) does not keep this write from being made.
  const FileLock writers(lockFile(), kWriterPatience);
  if (writers.outcome() == FileLock::Outcome::timedOut) {
    writeOnceTheLockIsFree();
    return;
  }
  writeUnwritten();
}

void JsonDefaultsStore::writeOnceTheLockIsFree() {
  // The key is kept, and reaches the file once the holder is done: not a failure to show.
  lastWriteFailure_.reset();
  waitingForLock_ = true;
  // An earlier wait is over: its thread no longer needs the mutex.
  if (lockWaiter_.joinable()) lockWaiter_.join();
  try {
    lockWaiter_ = std::jthread([this](std::stop_token stop) { waitForTheLockAndWrite(stop); });
  } catch (const std::system_error& error) {
    waitingForLock_ = false;
    lastWriteFailure_ = "another program is writing " + file_.string() + " and Orvanta can't " +
                        "wait for it (" + error.what() + ")";
  }
}

void JsonDefaultsStore::waitForTheLockAndWrite(std::stop_token stop) {
  while (true) {
    const FileLock writers(lockFile(), kWaitingWriterPatience, stop);
    // Stopped as the store goes, which writes or says what is left.
    if (writers.outcome() == FileLock::Outcome::stopped) return;
    if (writers.outcome() == FileLock::Outcome::timedOut) continue;
    std::lock_guard lock(mutex_);
    waitingForLock_ = false;
    if (!writeUnwritten()) noteUnwritten(*lastWriteFailure_);
    return;
  }
}

void JsonDefaultsStore::finishWrites() {
  std::jthread waiter;
  {
    std::lock_guard lock(mutex_);
    waiter = std::move(lockWaiter_);
  }
  if (!waiter.joinable()) return;
  waiter.request_stop();
  waiter.join();
  std::lock_guard lock(mutex_);
  if (!waitingForLock_) return;
  waitingForLock_ = false;
  const FileLock writers(lockFile(), kWriterPatience);
  if (writers.outcome() == FileLock::Outcome::timedOut) {
    noteUnwritten("another program held its lock " + lockFile().string() + " all along");
  } else if (!writeUnwritten()) {
    noteUnwritten(*lastWriteFailure_);
  }
}

void JsonDefaultsStore::noteUnwritten(const std::string& why) const {
  std::string keys;
  for (const std::string& key : unwritten_) keys += (keys.empty() ? "" : ", ") + key;
  FailureReport::shared().note("settings file", "the change of " + keys +
                                                    " could not be written to " + file_.string() +
                                                    ": " + why);
}

std::optional<std::string> JsonDefaultsStore::lastWriteFailure() const {
  std::lock_guard lock(mutex_);
  return lastWriteFailure_;
}


std::optional<std::map<std::string, DefaultsValue>> JsonDefaultsStore::persistentDomain(
    const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  const std::filesystem::path file = file_.parent_path().parent_path() / name / "defaults.json";
  const SettingsFile read = readSettingsFile(file);
  if (!read.problem.empty()) {
    FailureReport::shared().note("settings file", "the older settings file " + file.string() +
                                                      " could not be read (" + read.problem +
                                                      "); it is left as it is and not copied");
  }
  const std::optional<json>& parsed = read.settings;
  if (!parsed) return std::nullopt;
  std::map<std::string, DefaultsValue> values;
  for (const auto& [key, value] : parsed->items()) {
    if (auto converted = fromJson(value)) values.emplace(key, std::move(*converted));
  }
  return values;
}

}  // namespace mivora
