#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"
#include "platform/Paths.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"
#include "platform/linux/JudgedUserStorage.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "store/StoreTestSupport.h"

namespace mivora::indexertest {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) {
  return fs::path(MIVORA_TEST_FIXTURES) / "store" / "extraction" / name;
}

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline void copyFixture(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
}

// Sets the file's modification time to the instant, to the nanosecond.
inline void setModified(const fs::path& path, double secondsSince1970) {
  const auto whole = static_cast<time_t>(secondsSince1970);
  const auto nanoseconds =
      static_cast<long>((secondsSince1970 - static_cast<double>(whole)) * 1e9 + 0.5);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {whole, nanoseconds}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline void makeFifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  mkfifo(path.c_str(), 0600);
}

// A new folder inside the test's home folder: no hidden folder lies on its path, which would
// make everything below it unindexable.
inline fs::path freshVisibleFolder() {
  std::string pattern = (paths::home() / "indexer-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// A home folder of its own and an index database beside it, for one test.
struct TemporaryHome {
  TemporaryHome()
      : folder(freshVisibleFolder()),
        home(MivoraStore::canonical((folder / "home").string())),
        store(std::make_shared<MivoraStore>(folder / "mivora-index.sqlite")) {
    fs::create_directories(home);
  }
  ~TemporaryHome() { UserStorage::setShared(nullptr); }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  FileIndexer indexer(const IndexPolicy& policy = IndexPolicy::defaultPolicy()) const {
    return FileIndexer(store, policy, home, services);
  }
  FileIndexer::Result crawl(const IndexPolicy& policy = IndexPolicy::defaultPolicy()) const {
    return indexer(policy).crawl({home.string()}, {});
  }
  std::string path(const std::string& relative) const { return (home / relative).string(); }

  fs::path folder;
  fs::path home;
  std::shared_ptr<MivoraStore> store;
  // The indexer's services: the platform's own, made for this home; a test replaces any.
  FileIndexer::Services services = servicesOfItsOwn();

  // The platform's services, with a judge of storage of this home's own (a later start of
  // the program makes one afresh, and finds what an earlier one judged in the record they
  // share): no other test's storage is judged with this one's. The door to the user's storage
  // answers through it too, as the program's does through its judge.
  FileIndexer::Services servicesOfItsOwn() const {
    FileIndexer::Services services = FileIndexer::Services::platformDefaults();
    services.storage = std::make_shared<StorageJudge>(
        StorageJudge::Options{.sharedRecord = (folder / "waiting-storage.json").string()});
    services.files = std::make_shared<LinuxFileEnumerator>(services.storage);
    UserStorage::setShared(std::make_shared<JudgedUserStorage>(services.storage));
    return services;
  }
};

}  // namespace mivora::indexertest
