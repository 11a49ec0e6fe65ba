#include "platform/linux/documents/PdfDrawBudget.h"

#include "platform/linux/documents/PdfStreamBudget.h"

namespace mivora {

void PdfDrawBudget::formBegins(Ref form) {
  // A form the page's measure did not reach counts as the largest a page may hold.
  formBytes_ += streams_.measured(form).value_or(PdfStreamBudget::kMaxPageBytes) + kFormDrawCost;
  if (formBytes_ > kMaxFormDrawBytes) spent_ = true;
}

}  // namespace mivora
