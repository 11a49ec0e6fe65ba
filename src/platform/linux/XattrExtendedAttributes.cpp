#include "platform/linux/XattrExtendedAttributes.h"

#include "platform/UserStorage.h"

namespace mivora {

std::optional<std::string> XattrExtendedAttributes::value(const std::filesystem::path& file,
                                                          std::string_view name) const {
  auto found = UserStorage::shared()->attribute(file.string(), std::string(name)).value;
  if (!found || found->empty() || found->size() > kMaxValueBytes) return std::nullopt;
  while (!found->empty() && found->back() == '\0') found->pop_back();
  return found;
}

}  // namespace mivora
