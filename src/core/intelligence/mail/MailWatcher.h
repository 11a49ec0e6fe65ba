#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "platform/FileEventSource.h"

namespace mivora {

class FileSystemWatcher;

// Watches the mail stores (every folder below them, hidden Maildir++ folders included, but
// none the index policy excludes) and calls `changed` on its own thread when mail arrived,
// moved or went, one call per burst of changes, so the mail index follows while the program
// runs. Watching ends in the destructor, which must not run inside `changed`.
class MailWatcher {
 public:
  // Changes that follow a call are gathered for this long before the next one.
  static constexpr double kLatencySeconds = 1.0;

  MailWatcher(std::vector<std::string> roots, const IndexPolicy& policy,
              std::function<void()> changed);
  // Through the given source (tests pass their own).
  MailWatcher(std::vector<std::string> roots, std::unique_ptr<FileEventSource> source,
              std::function<void()> changed);
  ~MailWatcher();
  MailWatcher(const MailWatcher&) = delete;
  MailWatcher& operator=(const MailWatcher&) = delete;

  const std::vector<std::string>& roots() const { return roots_; }

 private:
  std::vector<std::string> roots_;
  std::unique_ptr<FileSystemWatcher> watcher_;
};

}  // namespace mivora
