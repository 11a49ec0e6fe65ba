#include "platform/linux/documents/PopplerPdf.h"

#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>

#include "platform/linux/documents/BoundedTextOutputDev.h"
#include "platform/linux/documents/PdfDrawBudget.h"
#include "platform/linux/documents/PdfStreamBudget.h"
#include "platform/linux/documents/PopplerGlobals.h"

namespace mivora {
namespace {

constexpr double kPointsPerInch = 72;

}  // namespace

PopplerPdf::PopplerPdf(std::string bytes) : bytes_(std::move(bytes)) {}

PopplerPdf::~PopplerPdf() = default;

std::unique_ptr<PopplerPdf> PopplerPdf::open(std::string bytes) {
  if (bytes.empty()) return nullptr;
  preparePoppler();
  // Read from a buffer the object keeps, as poppler does not copy it.
  std::unique_ptr<PopplerPdf> pdf(new PopplerPdf(std::move(bytes)));
  auto* stream = new MemStream(pdf->bytes_.data(), 0, static_cast<Goffset>(pdf->bytes_.size()),
                               Object(objNull));
  pdf->document_ = std::make_unique<PDFDoc>(stream);  // which owns the stream
  if (!pdf->document_->isOk()) return nullptr;  // also when it is locked
  pdf->budget_ = std::make_unique<PdfStreamBudget>(pdf->document_->getXRef());
  return pdf;
}

int PopplerPdf::pageCount() const { return document_->getNumPages(); }

std::optional<std::string> PopplerPdf::pageText(int index) const {
  if (index < 0 || index >= document_->getNumPages()) return std::nullopt;
  const int number = index + 1;
  Page* page = document_->getPage(number);
  if (!page || !budget_->pageBytes(*page)) return std::nullopt;
  PdfDrawBudget drawing(*budget_);
  BoundedTextOutputDev collector(drawing);
  if (!collector.isOk()) return std::nullopt;
  document_->displayPage(&collector, number, kPointsPerInch, kPointsPerInch, /*rotate=*/0,
                         /*useMediaBox=*/false, /*crop=*/true, /*printing=*/false,
                         &PdfDrawBudget::stopsDrawing, &drawing);
  const PDFRectangle* crop = page->getCropBox();
  const int rotation = page->getRotate();
  const bool turned = rotation == 90 || rotation == 270;
  const std::unique_ptr<GooString> text(
      turned ? collector.getText(crop->y1, crop->x1, crop->y2, crop->x2)
             : collector.getText(crop->x1, crop->y1, crop->x2, crop->y2));
  if (!text || text->getLength() == 0) return std::nullopt;
  return text->toStr();
}

}  // namespace mivora
