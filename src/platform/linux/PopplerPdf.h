#pragma once

#include <memory>
#include <string>

#include "platform/DocumentText.h"

namespace poppler {
class document;
}

namespace mivora {

// A PDF document read by poppler from bytes the caller already read.
class PopplerPdf final : public DocumentText::Pdf {
 public:
  // The document in the bytes; nothing when poppler cannot parse it or it is locked.
  static std::unique_ptr<PopplerPdf> open(std::string bytes);
  ~PopplerPdf() override;

  int pageCount() const override;
  std::optional<std::string> pageText(int index) const override;

 private:
  PopplerPdf(std::string bytes, std::unique_ptr<poppler::document> document);

  std::string bytes_;  // poppler reads from these bytes for the document's lifetime
  std::unique_ptr<poppler::document> document_;
};

}  // namespace mivora
