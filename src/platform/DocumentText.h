#pragma once

#include <cstddef>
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
//
// The program reads documents in a helper process (`DocumentReaders` on Linux): when the reader
// fails on a document (crashes, aborts, runs out of memory or of time), the document gives no
// text and says so (`Pdf::failed`, `RichText::failed`), so that a caller can remember it. When
// the reader could not read it for a cause not the document's own (no reader could start, or it
// was ended from outside, or made no progress), the document gives no text and says it is
// unread (`Pdf::unread`, `RichText::unread`): a caller reads it again later.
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
    // Whether the reader failed on the document, as it opened (no pages then) or on a page read
    // since: no page gives text from then on.
    virtual bool failed() const { return false; }
    // Whether the reader left the document unread for a cause not its own, as it opened (no
    // pages then) or on a page read since: no page gives text from then on.
    virtual bool unread() const { return false; }
    // Whether it is unread because its storage did not answer (a network mount gone away):
    // it is not worth reading again before it changes, or a long while has passed.
    virtual bool waitingOnStorage() const { return false; }
  };

  // The text of a rich-text document; nothing when it has none or cannot be read, and also when
  // the reader failed on it (`failed`) or left it unread (`unread`).
  struct RichText {
    std::optional<std::string> text;
    bool failed = false;
    bool unread = false;
    bool waitingOnStorage = false;  // unread, its storage not answering (`Pdf::waitingOnStorage`)
    friend bool operator==(const RichText&, const RichText&) = default;
  };

  virtual ~DocumentText() = default;

  // Any thread. The PDF document at `path`; nothing when it cannot be read or parsed, is larger
  // than the cap, or is locked (encrypted without an empty open password). A document the
  // reader failed on, or left unread, as it opened is a `Pdf` of no pages that says so.
  virtual std::unique_ptr<Pdf> openPdf(const std::filesystem::path& path) = 0;
  // Any thread. The text of a Word (.docx) or RTF document, told apart by its first bytes, not
  // its name; no text when it is neither or cannot be read.
  virtual RichText richText(const std::filesystem::path& path) = 0;
  // Any thread. At most the first `maxBytes` bytes of the regular file at `path` (a symbolic
  // link is not followed); nothing when it cannot be read, or its storage does not answer. The
  // program's service reads them in its document reader, so a file on storage that stopped
  // answering holds up that process, never a thread of the caller; this one reads them here.
  virtual std::optional<std::string> fileStart(const std::filesystem::path& path,
                                               std::size_t maxBytes);

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<DocumentText> shared() { return ProcessWide<DocumentText>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<DocumentText> service) {
    ProcessWide<DocumentText>::setShared(std::move(service));
  }
};

}  // namespace mivora
