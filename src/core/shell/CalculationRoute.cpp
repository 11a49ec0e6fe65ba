#include "core/shell/CalculationRoute.h"

#include <utility>

#include "core/sources/Calculator.h"

namespace mivora::CalculationRoute {

MivoraPlan applied(MivoraPlan plan) {
  if (!Calculator::evaluate(plan.rawQuery)) return plan;
  plan.route = MivoraPlan::Route::system;
  plan.task = MivoraPlan::Task::system;
  plan.alternative.reset();
  plan.fileKind.reset();
  plan.fileExtensions.clear();
  plan.folder.reset();
  plan.timeRange.reset();
  return plan;
}

}  // namespace mivora::CalculationRoute
