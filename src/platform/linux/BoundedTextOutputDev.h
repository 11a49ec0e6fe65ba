#pragma once

#include <cstddef>

#include <poppler/TextOutputDev.h>

namespace mivora {

class PdfStreamBudget;

// Poppler's text collector for one page, bounded in what it keeps and draws: it keeps up to a
// number of characters, and draws forms until the bytes they inflate to, each time one is drawn,
// reach a bound. Once past either bound it keeps and draws nothing more and asks poppler to stop
// the page; the text kept so far stays.
class BoundedTextOutputDev final : public TextOutputDev {
 public:
  // Far more than a page of text holds, and more than any caller keeps of a document.
  static constexpr std::size_t kMaxPageCharacters = 50'000;
  // What the forms a page draws may inflate to, counting a form each time it is drawn: a form
  // can draw another many times, and that one another, without growing the file.
  static constexpr std::size_t kMaxFormDrawBytes = std::size_t{64} << 20;
  // What each drawing of a form counts beyond its bytes, so that empty forms count too.
  static constexpr std::size_t kFormDrawCost = 4096;

  // `budget` has measured the page to be drawn and outlives the collector.
  explicit BoundedTextOutputDev(const PdfStreamBudget& budget);

  // Poppler's abort check for a page drawn into `collector`.
  static bool stopsDrawing(void* collector);

  bool pastBound() const { return pastBound_; }

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                double originY, CharCode code, int nBytes, const Unicode* unicode,
                int unicodeLength) override;
  // Past the bound poppler hands a form over instead of drawing it, and it is dropped.
  bool useDrawForm() override { return pastBound_; }
  void drawForm(Ref) override {}
  void beginForm(Ref form) override;

 private:
  const PdfStreamBudget& budget_;
  std::size_t characters_ = 0;
  std::size_t formBytes_ = 0;
  bool pastBound_ = false;
};

}  // namespace mivora
