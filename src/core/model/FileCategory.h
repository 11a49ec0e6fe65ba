#pragma once

#include <span>
#include <string_view>

#include "core/model/EnumText.h"

namespace mivora {

// The kind of a file. Each kind carries its lower-case extensions; the lists overlap, and a
// caller that needs one kind per extension decides the precedence itself.
enum class FileCategory { pdf, image, screenshot, video, document, code, folder, project, archive, csv };

template <>
struct EnumNames<FileCategory> {
  static constexpr std::array<std::string_view, 10> names = {
      "pdf", "image", "screenshot", "video", "document", "code", "folder", "project", "archive", "csv"};
};

// The kind's extensions in their fixed order. `project` also lists whole manifest file names.
std::span<const std::string_view> extensions(FileCategory category);

}  // namespace mivora
