#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// Turns a typed query such as "12*7", "20% of 50" or "sqrt(2)" into a number, and a number
// into display text. Strict: text that is not a complete arithmetic expression has no answer,
// so ordinary searches that happen to contain digits give no calculation. Stateless; every
// operation may run on any thread at once.
//
// The grammar, every operator one character, alternatives tried in order:
//   expression := term (("+" | "-") term)*
//   term       := unary (("*" | "x" | "/") unary)*        a divisor of 0 fails
//   unary      := "-" unary | primary ("^" unary)?        so 2^3^2 = 512, -2^2 = -4
//   primary    := ("(" expression ")" | "sqrt(" expression ")" | number) "%"?
//   number     := the longest run of digits and ".", read as a C-locale decimal
// A "%" divides its primary by 100. Before parsing, the query is lower-cased, one leading
// "calculate ", "calc ", "= " or "=" is dropped (else a leading "what is " or "what's " with a
// closing "?"), "percent of"/"% of" become "%*", "percent" becomes "%", "," is dropped, "×"
// and "÷" become "*" and "/", the words " times ", " multiplied by ", " divided by ",
// " over ", " plus ", " minus ", " to the power of ", " squared" and " cubed" become "*", "*",
// "/", "/", "+", "-", "^", "^2" and "^3", and spaces are removed.
class Calculator {
 public:
  struct Evaluation {
    std::string expression;  // the query as typed, without the spaces and tabs around it
    double value = 0;        // always finite
  };

  // Queries longer than this are no calculation: nobody types one, and a pasted page is
  // turned away before it is read.
  static constexpr std::size_t kMaxQueryBytes = 1024;
  // Groups, negations and powers nest at most this deep; deeper text has no answer rather
  // than a parse that recurses without bound.
  static constexpr int kMaxNesting = 256;

  // Nothing when the text is not a complete arithmetic expression with a finite value.
  static std::optional<Evaluation> evaluate(std::string_view query);

  // A whole number below 1e15 in magnitude as plain digits ("-3", never "-0"); any other
  // value with at most 6 fraction digits, no grouping, in the user's locale ("2.5", "2,5").
  static std::string format(double value);
};

}  // namespace mivora
