#include <filesystem>

#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "platform/UserStorage.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

json candidateIconCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("candidate-icon takes one path");
  const std::string& path = arguments[1];
  // What the index would say of it, asked through the door to the user's storage (not a folder
  // while its storage waits): the symbol itself never looks at the file.
  const auto status = UserStorage::shared()->status(std::filesystem::absolute(path).string());
  const bool isFolder = status.value && status.value->kind == UserStorage::Kind::folder;
  const SearchCandidate candidate({
      .id = path,
      .type = SearchCandidateType::file,
      .title = Url::fromFilePath(path).lastPathComponent(),
      .path = Url::fromFilePath(path),
      .metadata = {{std::string(MetadataKey::isDir), isFolder ? "true" : "false"}},
  });
  return {{"path", path}, {"icon", candidate.displayIconName()}};
}

}  // namespace mivora::probe
