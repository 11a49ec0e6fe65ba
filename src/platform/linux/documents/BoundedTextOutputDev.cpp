#include "platform/linux/documents/BoundedTextOutputDev.h"

namespace mivora {

BoundedTextOutputDev::BoundedTextOutputDev(PdfDrawBudget& budget)
    : TextOutputDev(nullptr, /*physLayoutA=*/false, /*fixedPitchA=*/0, /*rawOrderA=*/false,
                    /*append=*/false),
      budget_(budget) {}

void BoundedTextOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, CharCode code, int nBytes,
                                    const Unicode* unicode, int unicodeLength) {
  if (characters_ >= kMaxPageCharacters) {
    budget_.spend();
    return;
  }
  ++characters_;
  TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, unicode,
                          unicodeLength);
}

}  // namespace mivora
