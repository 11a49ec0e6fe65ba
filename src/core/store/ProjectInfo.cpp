#include "core/store/ProjectInfo.h"

namespace mivora {

std::string ProjectInfo::metaText() const {
  std::string text;
  const auto append = [&text](const std::string& part) {
    if (!text.empty()) text.push_back(' ');
    text.append(part);
  };
  for (const std::string& dependency : dependencies) append(dependency);
  if (remote) append(*remote);
  if (organisation) append(*organisation);
  for (const std::string& tag : tags) append(tag);
  for (const std::string& folder : parentFolders) append(folder);
  return text;
}

}  // namespace mivora
