#pragma once

#include <cstddef>

#include "platform/DocumentText.h"

namespace mivora {

// PDF through poppler, Word documents through libzip and pugixml, RTF through a reader of our
// own, in this process. Each file is read whole (up to its cap) by the safe reader and handed
// over as bytes. The document reader (the helper program) reads with it; the program itself
// reads through the helper (`HelperDocumentText`), never in its own process.
class LinuxDocumentText final : public DocumentText {
 public:
  // A larger PDF or Word file gives no text: both need their whole file.
  static constexpr std::size_t kMaxPdfBytes = 64 * 1024 * 1024;
  static constexpr std::size_t kMaxDocxBytes = 64 * 1024 * 1024;
  // RTF is read from its start; pictures make up most of a large one.
  static constexpr std::size_t kMaxRtfBytes = 4 * 1024 * 1024;

  std::unique_ptr<Pdf> openPdf(const std::filesystem::path& path) override;
  RichText richText(const std::filesystem::path& path) override;
  // The text of a Word or RTF document, as `richText` gives it.
  static std::optional<std::string> plainText(const std::filesystem::path& path);
};

}  // namespace mivora
