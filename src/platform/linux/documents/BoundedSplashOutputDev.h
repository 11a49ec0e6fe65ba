#pragma once

#include <poppler/SplashOutputDev.h>

#include "platform/linux/documents/PdfDrawBudget.h"

namespace mivora {

// Poppler's page painter within a draw budget: once the budget is spent it draws no further
// form, and poppler stops the page.
class BoundedSplashOutputDev final : public SplashOutputDev {
 public:
  // Paints in `mode` on `paper` with `budget`'s abort check (`PdfDrawBudget::stopsDrawing`).
  BoundedSplashOutputDev(SplashColorMode mode, SplashColorPtr paper, PdfDrawBudget& budget)
      : SplashOutputDev(mode, /*bitmapRowPadA=*/4, /*reverseVideoA=*/false, paper),
        budget_(budget) {}

  bool useDrawForm() override { return budget_.spent(); }
  void drawForm(Ref) override {}
  void beginForm(Ref form) override { budget_.formBegins(form); }

 private:
  PdfDrawBudget& budget_;
};

}  // namespace mivora
