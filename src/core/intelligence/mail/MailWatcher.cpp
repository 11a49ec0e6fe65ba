#include "core/intelligence/mail/MailWatcher.h"

#include <utility>

#include "core/model/ExclusionBelowRoots.h"
#include "core/store/FileSystemWatcher.h"

namespace mivora {

MailWatcher::MailWatcher(std::vector<std::string> roots, const IndexPolicy& policy,
                         std::function<void()> changed)
    : MailWatcher(roots,
                  FileEventSource::open(roots,
                                        [exclusion = ExclusionBelowRoots(roots, policy)](
                                            const std::string& folder) {
                                          return !exclusion.excludes(folder);
                                        },
                                        {.watcherName = "the mail folders",
                                         .precedence = WatchPrecedence::yields}),
                  std::move(changed)) {}

MailWatcher::MailWatcher(std::vector<std::string> roots, std::unique_ptr<FileEventSource> source,
                         std::function<void()> changed)
    : roots_(std::move(roots)) {
  auto onChange = [changed](const std::vector<std::string>&) { changed(); };
  watcher_ = std::make_unique<FileSystemWatcher>(std::move(source), kLatencySeconds,
                                                 std::move(onChange), changed);
}

MailWatcher::~MailWatcher() = default;

}  // namespace mivora
