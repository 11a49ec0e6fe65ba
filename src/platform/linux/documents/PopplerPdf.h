#pragma once

#include <memory>
#include <string>

#include "platform/DocumentText.h"

class PDFDoc;

namespace mivora {

class PdfStreamBudget;

// A PDF document read by poppler from bytes the caller already read. A page is measured before
// its text is collected (`PdfStreamBudget`) and collected within bounds (`PdfDrawBudget`,
// `BoundedTextOutputDev`): a page past its measure gives no text, one past a drawing bound the
// text read up to it, and once the document's budget is spent no further page gives any.
class PopplerPdf final : public DocumentText::Pdf {
 public:
  // The document in the bytes; nothing when poppler cannot parse it or it is locked.
  static std::unique_ptr<PopplerPdf> open(std::string bytes);
  ~PopplerPdf() override;

  int pageCount() const override;
  std::optional<std::string> pageText(int index) const override;

 private:
  explicit PopplerPdf(std::string bytes);

  std::string bytes_;  // poppler reads from these bytes for the document's lifetime
  std::unique_ptr<PDFDoc> document_;
  std::unique_ptr<PdfStreamBudget> budget_;
};

}  // namespace mivora
