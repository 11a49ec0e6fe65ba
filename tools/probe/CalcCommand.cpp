#include "core/sources/Calculator.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

json calcCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("calc takes one expression");
  const std::string& query = arguments[1];
  const std::optional<Calculator::Evaluation> evaluation = Calculator::evaluate(query);
  if (!evaluation) return {{"query", query}, {"answer", nullptr}};
  return {
      {"query", query},
      {"answer",
       {
           {"expression", evaluation->expression},
           {"value", evaluation->value},
           {"text", Calculator::format(evaluation->value)},
       }},
  };
}

}  // namespace mivora::probe
