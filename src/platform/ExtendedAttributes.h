#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ProcessWide.h"

namespace mivora {

class ExtendedAttributes;
template <>
std::shared_ptr<ExtendedAttributes> platformDefault<ExtendedAttributes>();

// The extended attributes of files, such as the addresses a browser records on a download
// ("user.xdg.origin.url", "user.xdg.referrer.url").
class ExtendedAttributes {
 public:
  virtual ~ExtendedAttributes() = default;

  // Any thread. The value of the named attribute, trailing NUL bytes removed; nothing when the
  // file or the attribute does not exist or cannot be read. Never opens the file itself.
  virtual std::optional<std::string> value(const std::filesystem::path& file,
                                           std::string_view name) const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<ExtendedAttributes> shared() { return ProcessWide<ExtendedAttributes>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<ExtendedAttributes> service) {
    ProcessWide<ExtendedAttributes>::setShared(std::move(service));
  }
};

}  // namespace mivora
