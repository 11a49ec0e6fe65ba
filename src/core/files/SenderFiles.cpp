#include "core/files/SenderFiles.h"

#include <filesystem>
#include <system_error>

#include "core/files/FileCandidates.h"

namespace mivora::SenderFiles {

std::vector<SearchCandidate> filesFromSenders(MivoraStore& store, const IndexPolicy& policy,
                                              const std::vector<std::string>& fromSenders,
                                              int limit) {
  std::vector<SearchCandidate> found;
  if (fromSenders.empty()) return found;
  // Judged inside the store's walk, so a file that is gone or now excluded does not take the
  // place of one further down the list.
  const auto admit = [&policy](const FileRecord& record) {
    if (policy.excludesAnyFormOf(record.path)) return false;
    std::error_code error;
    return std::filesystem::exists(record.path, error);
  };
  for (const FileRecord& record : store.files(fromSenders, limit, admit)) {
    found.push_back(FileCandidates::candidate(record));
  }
  return found;
}

}  // namespace mivora::SenderFiles
