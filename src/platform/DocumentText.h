#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProcessWide.h"

namespace mivora {

class DocumentText;
template <>
std::shared_ptr<DocumentText> platformDefault<DocumentText>();

// The plain text of PDF and rich-text documents, as the documents write it (letter case and
// line breaks kept), for the index and for previews. Files are opened without following a
// symbolic link, only when they are regular files, and read only up to a size cap.
class DocumentText {
 public:
  // An opened, unlocked PDF document. One thread at a time.
  class Pdf {
   public:
    virtual ~Pdf() = default;
    virtual int pageCount() const = 0;
    // The text of the page at the 0-based index in reading order; nothing when there is no
    // such page or it holds no text.
    virtual std::optional<std::string> pageText(int index) const = 0;
  };

  virtual ~DocumentText() = default;

  // Any thread. The PDF document at `path`; nothing when it cannot be read or parsed, is larger
  // than the cap, or is locked (encrypted without an empty open password).
  virtual std::unique_ptr<Pdf> openPdf(const std::filesystem::path& path) = 0;
  // Any thread. The text of a Word (.docx) or RTF document, told apart by its first bytes, not
  // its name; nothing when it is neither or cannot be read.
  virtual std::optional<std::string> richText(const std::filesystem::path& path) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<DocumentText> shared() { return ProcessWide<DocumentText>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<DocumentText> service) {
    ProcessWide<DocumentText>::setShared(std::move(service));
  }
};

}  // namespace mivora
