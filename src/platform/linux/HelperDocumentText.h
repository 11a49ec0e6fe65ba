#pragma once

#include "platform/DocumentText.h"

namespace mivora {

class DocumentReaders;

// The text of documents read by the program's document readers (`DocumentReaders`), helper
// programs that read PDF, Word and RTF documents each in a process of its own: a document that
// crashes a library or takes too much memory or time gives no text and `failed`, and the
// program runs on. One whose helper was ended or stopped from outside is read once more by a
// new helper; one left without a reader for a cause not its own gives no text and is `unread`.
// An opened PDF keeps its helper until it goes.
class HelperDocumentText final : public DocumentText {
 public:
  // `readers` outlives the service.
  explicit HelperDocumentText(DocumentReaders& readers) : readers_(readers) {}

  std::unique_ptr<Pdf> openPdf(const std::filesystem::path& path) override;
  RichText richText(const std::filesystem::path& path) override;
  // Read by a helper; read here only when none can start.
  std::optional<std::string> fileStart(const std::filesystem::path& path,
                                       std::size_t maxBytes) override;

 private:
  DocumentReaders& readers_;
};

}  // namespace mivora
