#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ProcessWide.h"

namespace mivora {

class FileTypeDescriptions;
template <>
std::shared_ptr<FileTypeDescriptions> platformDefault<FileTypeDescriptions>();

// The user-facing description of a file type ("PDF document"), in the user's language, for
// the kind label of a file row.
class FileTypeDescriptions {
 public:
  virtual ~FileTypeDescriptions() = default;

  // Any thread. The description of the type that a file name with this extension (without
  // the dot) has; nothing when no type is known for the extension or it has no description.
  virtual std::optional<std::string> description(std::string_view extension) const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<FileTypeDescriptions> shared() { return ProcessWide<FileTypeDescriptions>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<FileTypeDescriptions> service) {
    ProcessWide<FileTypeDescriptions>::setShared(std::move(service));
  }
};

}  // namespace mivora
