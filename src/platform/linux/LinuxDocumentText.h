#pragma once

#include <cstddef>

#include "platform/DocumentText.h"

namespace mivora {

// PDF through poppler, Word documents through libzip and pugixml, RTF through a reader of our
// own. Each file is read whole (up to its cap) by the safe reader and handed over as bytes.
class LinuxDocumentText final : public DocumentText {
 public:
  // A larger PDF or Word file gives no text: both need their whole file.
  static constexpr std::size_t kMaxPdfBytes = 64 * 1024 * 1024;
  static constexpr std::size_t kMaxDocxBytes = 64 * 1024 * 1024;
  // RTF is read from its start; pictures make up most of a large one.
  static constexpr std::size_t kMaxRtfBytes = 4 * 1024 * 1024;

  std::unique_ptr<Pdf> openPdf(const std::filesystem::path& path) override;
  std::optional<std::string> richText(const std::filesystem::path& path) override;
};

}  // namespace mivora
