#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FolderLister.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/UserStorageFolderLister.h"

namespace mivora::mailtest {

namespace fs = std::filesystem;

// A fresh home folder for one test, removed at the end.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (fs::temp_directory_path() / "mivora-mail-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TemporaryHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const fs::path& path() const { return root_; }
  std::string operator/(std::string_view relative) const { return (root_ / relative).string(); }

 private:
  fs::path root_;
};

inline void writeFile(const fs::path& path, std::string_view bytes,
                      std::optional<fs::file_time_type> modified = {}) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  if (modified) fs::last_write_time(path, *modified);
}

// A Maildir folder: cur, new and tmp.
inline fs::path makeMaildir(const fs::path& folder) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(folder / sub);
  return folder;
}

// `minutes` minutes before now, as a file time.
inline fs::file_time_type minutesAgo(int minutes) {
  return fs::file_time_type::clock::now() - std::chrono::minutes(minutes);
}

inline std::string message(std::string_view from, std::string_view subject,
                           std::string_view extraHeaders = "") {
  return "From: " + std::string(from) + "\nTo: Me <me@example.org>\nSubject: " +
         std::string(subject) + "\n" + std::string(extraHeaders) + "\nBody.\n";
}

// mutt, sending with copy=yes, files its copy of a message from Ben Okafor to Ana, with the
// given files attached, into the home's Maildir, or into the mailbox file `mbox` when one is
// given (and sends nothing). False when mutt could not.
inline bool muttFiles(const TemporaryHome& home, const std::string& subject,
                      const std::vector<fs::path>& attachments = {},
                      const std::optional<fs::path>& mbox = std::nullopt) {
  const fs::path muttrc = home.path() / "muttrc";
  const fs::path body = home.path() / "body.txt";
  std::ofstream(body) << "The signed contract is attached.\n";
  std::ofstream(muttrc) << "set sendmail=/bin/true\nset copy=yes\nset use_from=yes\n"
                           "set from=\"Ben Okafor <ben@example.org>\"\nset mbox_type="
                        << (mbox ? "mbox" : "Maildir") << "\nset record=\""
                        << (mbox ? *mbox : home.path() / "Maildir").string() << "\"\n";
  std::vector<std::string> command = {"mutt", "-n", "-F", muttrc.string(), "-s", subject,
                                      "-i",   body.string()};
  if (!attachments.empty()) {
    command.emplace_back("-a");
    for (const fs::path& file : attachments) command.push_back(file.string());
  }
  command.insert(command.end(), {"--", "ana@example.org"});
  ProcessRunner::Options options;
  options.timeout = std::chrono::seconds(30);
  options.environment = std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
  return ProcessRunner::shared()->run(command, options).succeeded();
}

// The real lister, except that listing one of the given folders fails as a refused one does:
// tests run as root, whom chmod 000 does not stop.
class RefusingFolderLister final : public FolderLister {
 public:
  explicit RefusingFolderLister(std::set<std::string> refused, int error = EACCES)
      : refused_(std::move(refused)), error_(error) {}
  Listing list(const std::string& path) override {
    if (refused_.contains(path)) return Listing{.entries = {}, .error = error_};
    return real_.list(path);
  }
  // From now on, listing `folder` fails too. Not while a listing runs.
  void refuse(const std::string& folder) { refused_.insert(folder); }

 private:
  std::set<std::string> refused_;
  int error_;
  UserStorageFolderLister real_;
};

}  // namespace mivora::mailtest
