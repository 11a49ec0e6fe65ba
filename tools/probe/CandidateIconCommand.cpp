#include "core/model/SearchCandidate.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

json candidateIconCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("candidate-icon takes one path");
  const std::string& path = arguments[1];
  const SearchCandidate candidate({
      .id = path,
      .type = SearchCandidateType::file,
      .title = Url::fromFilePath(path).lastPathComponent(),
      .path = Url::fromFilePath(path),
  });
  return {{"path", path}, {"icon", candidate.displayIconName()}};
}

}  // namespace mivora::probe
