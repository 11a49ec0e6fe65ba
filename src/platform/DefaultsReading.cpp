#include <charconv>
#include <cmath>
#include <limits>

#include "core/runtime/Text.h"
#include "platform/DefaultsStore.h"

namespace mivora::DefaultsReading {
namespace {

template <typename... Handlers>
struct Visitor : Handlers... {
  using Handlers::operator()...;
};
// Clang before 17 does not deduce an aggregate's template arguments from its initialisers.
template <typename... Handlers>
Visitor(Handlers...) -> Visitor<Handlers...>;

std::optional<std::int64_t> integerFromText(std::string_view text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> doubleFromText(std::string_view text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> integerFromDouble(double value) {
  constexpr double kLimit = 9.2e18;  // inside the 64-bit range with room for rounding
  if (!std::isfinite(value) || std::fabs(value) > kLimit) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

bool asBool(const std::optional<DefaultsValue>& value) {
  if (!value) return false;
  return std::visit(
      Visitor{[](bool b) { return b; }, [](std::int64_t i) { return i != 0; },
              [](double d) { return d != 0; },
              [](const std::string& s) {
                const std::string lower = text::lowercased(s);
                return lower == "true" || lower == "yes" || lower == "1";
              },
              [](const std::vector<std::string>&) { return false; }},
      *value);
}

std::optional<std::int64_t> asInteger(const std::optional<DefaultsValue>& value) {
  if (!value) return std::nullopt;
  return std::visit(
      Visitor{[](bool b) -> std::optional<std::int64_t> { return b ? 1 : 0; },
              [](std::int64_t i) -> std::optional<std::int64_t> { return i; },
              [](double d) { return integerFromDouble(d); },
              [](const std::string& s) { return integerFromText(s); },
              [](const std::vector<std::string>&) -> std::optional<std::int64_t> { return std::nullopt; }},
      *value);
}

std::optional<double> asDouble(const std::optional<DefaultsValue>& value) {
  if (!value) return std::nullopt;
  return std::visit(
      Visitor{[](bool b) -> std::optional<double> { return b ? 1.0 : 0.0; },
              [](std::int64_t i) -> std::optional<double> { return static_cast<double>(i); },
              [](double d) -> std::optional<double> { return d; },
              [](const std::string& s) { return doubleFromText(s); },
              [](const std::vector<std::string>&) -> std::optional<double> { return std::nullopt; }},
      *value);
}

std::optional<std::string> asString(const std::optional<DefaultsValue>& value) {
  if (!value) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&*value)) return std::to_string(*number);
  return std::nullopt;
}

std::optional<std::vector<std::string>> asStringList(const std::optional<DefaultsValue>& value) {
  if (!value) return std::nullopt;
  if (const auto* list = std::get_if<std::vector<std::string>>(&*value)) return *list;
  return std::nullopt;
}

}  // namespace mivora::DefaultsReading
