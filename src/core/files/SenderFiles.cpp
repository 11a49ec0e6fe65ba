#include "core/files/SenderFiles.h"

#include "core/files/FileCandidates.h"
#include "core/files/PathsOnDisk.h"

namespace mivora::SenderFiles {

std::vector<SearchCandidate> filesFromSenders(MivoraStore& store, const IndexPolicy& policy,
                                              const std::vector<std::string>& fromSenders,
                                              int limit) {
  std::vector<SearchCandidate> found;
  if (fromSenders.empty()) return found;
  // Judged inside the store's walk, so a file that is gone or now excluded does not take the
  // place of one further down the list; one on storage that does not answer is shown by its
  // name.
  PathsOnDisk onDisk;
  const auto admit = [&policy, &onDisk](const FileRecord& record) {
    if (policy.excludesAnyFormOf(record.path)) return false;
    return onDisk.exists(record.path);
  };
  for (const FileRecord& record : store.files(fromSenders, limit, admit)) {
    found.push_back(FileCandidates::candidate(record));
  }
  return found;
}

}  // namespace mivora::SenderFiles
