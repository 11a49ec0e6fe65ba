#include <filesystem>

#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

json candidateIconCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("candidate-icon takes one path");
  const std::string& path = arguments[1];
  // What the index would say of it: the symbol itself never looks at the file.
  std::error_code error;
  const bool isFolder = std::filesystem::is_directory(path, error);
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
