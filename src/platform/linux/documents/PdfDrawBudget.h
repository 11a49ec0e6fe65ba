#pragma once

#include <cstddef>

#include <poppler/Object.h>

namespace mivora {

class PdfStreamBudget;

// What drawing one measured page may cost beyond its measure: a form can draw another many
// times, and that one another, without growing the file, so each drawing of a form counts the
// bytes it inflates to. Past the bound a page draws no further form and poppler is asked to
// stop the page; what was drawn so far stays.
class PdfDrawBudget {
 public:
  // What the forms a page draws may inflate to, counting a form each time it is drawn.
  static constexpr std::size_t kMaxFormDrawBytes = std::size_t{64} << 20;
  // What each drawing of a form counts beyond its bytes, so that empty forms count too.
  static constexpr std::size_t kFormDrawCost = 4096;

  // `streams` has measured the page to be drawn and outlives the budget.
  explicit PdfDrawBudget(const PdfStreamBudget& streams) : streams_(streams) {}

  // Counts a drawing of the form about to be drawn.
  void formBegins(Ref form);
  // Ends the page's drawing.
  void spend() { spent_ = true; }
  bool spent() const { return spent_; }

  // Poppler's abort check for a page drawn within `budget`.
  static bool stopsDrawing(void* budget) { return static_cast<PdfDrawBudget*>(budget)->spent_; }

 private:
  const PdfStreamBudget& streams_;
  std::size_t formBytes_ = 0;
  bool spent_ = false;
};

}  // namespace mivora
