// The evaluation input file (one JSON query per line) that --live-eval reads.
#include "FuzzSupport.h"
#include "core/diagnostics/LiveEvalInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  (void)LiveEval::readInput(fuzz::inputFile("queries.jsonl", data, size));
  return 0;
}
