#pragma once

#include <cstddef>

#include <poppler/TextOutputDev.h>

#include "platform/linux/documents/PdfDrawBudget.h"

namespace mivora {

// Poppler's text collector for one page, within a draw budget, keeping up to a number of
// characters. Past either bound it keeps and draws nothing more and poppler stops the page; the
// text kept so far stays.
class BoundedTextOutputDev final : public TextOutputDev {
 public:
  // More than a dense page of text holds, and as much as any caller keeps of a document
  // (previews 20,000 characters, the index 8,000). Poppler keeps about 1.6 KB for a character
  // standing alone, so a page keeps some 32 MB at most.
  static constexpr std::size_t kMaxPageCharacters = 20'000;

  // Draws with `budget`'s abort check (`PdfDrawBudget::stopsDrawing`).
  explicit BoundedTextOutputDev(PdfDrawBudget& budget);

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                double originY, CharCode code, int nBytes, const Unicode* unicode,
                int unicodeLength) override;
  // Once the budget is spent poppler hands a form over instead of drawing it, and it is dropped.
  bool useDrawForm() override { return budget_.spent(); }
  void drawForm(Ref) override {}
  void beginForm(Ref form) override { budget_.formBegins(form); }

 private:
  PdfDrawBudget& budget_;
  std::size_t characters_ = 0;
};

}  // namespace mivora
