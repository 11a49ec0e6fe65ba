// Cost of the calculator: it reads every query the system-action source sees, so the figures
// that matter are the time per typed expression (evaluate and format) and how fast a pasted
// page is turned away.
#include <benchmark/benchmark.h>
#include <unicode/locid.h>

#include <array>
#include <string>
#include <string_view>

#include "core/sources/Calculator.h"

namespace {

using namespace mivora;

// What people type: sums, percentages, powers, roots, prefixes, fractions that go through the
// number formatter.
constexpr std::array<std::string_view, 10> kExpressions = {
    "2+3*4",         "17.5% of 1240", "(2+3)*4",   "2^10",           "sqrt(2)",
    "Calc 2 × 3",    "1/3",           "1,250*1.2", "20 percent of 50", "10^20"};

void useAmericanEnglish() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
}

std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

void evaluateAndFormat(std::string_view query) {
  const auto evaluation = Calculator::evaluate(query);
  if (evaluation) benchmark::DoNotOptimize(Calculator::format(evaluation->value));
  benchmark::DoNotOptimize(evaluation);
}

void BM_CalculatorEvaluateAndFormat(benchmark::State& state) {
  useAmericanEnglish();
  for (auto _ : state) {
    for (std::string_view expression : kExpressions) evaluateAndFormat(expression);
  }
  state.counters["perExpression"] = benchmark::Counter(
      static_cast<double>(kExpressions.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculatorEvaluateAndFormat);

// Ordinary searches, which the gate turns away before any parse.
void BM_CalculatorSearchText(benchmark::State& state) {
  constexpr std::array<std::string_view, 4> kSearches = {"latest screenshot", "invoice 2024",
                                                         "q3-report", "open tetris in code"};
  for (auto _ : state) {
    for (std::string_view search : kSearches) evaluateAndFormat(search);
  }
  state.counters["perQuery"] = benchmark::Counter(
      static_cast<double>(kSearches.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculatorSearchText);

// The longest text still read: a sum of 512 ones, and groups nested to the cap.
void BM_CalculatorLongestReadText(benchmark::State& state) {
  useAmericanEnglish();
  const std::string sum = "1" + repeated("+1", (Calculator::kMaxQueryBytes - 1) / 2);
  const auto depth = static_cast<std::size_t>(Calculator::kMaxNesting);
  const std::string nested = repeated("(", depth) + "1" + repeated(")", depth);
  for (auto _ : state) {
    evaluateAndFormat(sum);
    evaluateAndFormat(nested);
  }
  state.counters["perText"] = benchmark::Counter(
      2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculatorLongestReadText);

// A 100 KB paste: a valid sum, and 100,000 opening parentheses.
void BM_CalculatorRejectsHundredKilobytes(benchmark::State& state) {
  const std::string sum = "1" + repeated("+1", 50'000);
  const std::string parentheses = repeated("(", 100'000) + "1";
  for (auto _ : state) {
    evaluateAndFormat(sum);
    evaluateAndFormat(parentheses);
  }
  state.counters["perText"] = benchmark::Counter(
      2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculatorRejectsHundredKilobytes);

}  // namespace
