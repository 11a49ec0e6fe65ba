#include "platform/linux/BoundedTextOutputDev.h"

#include "platform/linux/PdfStreamBudget.h"

namespace mivora {

BoundedTextOutputDev::BoundedTextOutputDev(const PdfStreamBudget& budget)
    : TextOutputDev(nullptr, /*physLayoutA=*/false, /*fixedPitchA=*/0, /*rawOrderA=*/false,
                    /*append=*/false),
      budget_(budget) {}

bool BoundedTextOutputDev::stopsDrawing(void* collector) {
  return static_cast<BoundedTextOutputDev*>(collector)->pastBound_;
}

void BoundedTextOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, CharCode code, int nBytes,
                                    const Unicode* unicode, int unicodeLength) {
  if (characters_ >= kMaxPageCharacters) {
    pastBound_ = true;
    return;
  }
  ++characters_;
  TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, unicode,
                          unicodeLength);
}

void BoundedTextOutputDev::beginForm(Ref form) {
  // A form the page's measure did not reach counts as the largest a page may hold.
  formBytes_ += budget_.measured(form).value_or(PdfStreamBudget::kMaxPageBytes) + kFormDrawCost;
  if (formBytes_ > kMaxFormDrawBytes) pastBound_ = true;
}

}  // namespace mivora
