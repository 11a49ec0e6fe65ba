#include "core/understanding/temporal/TemporalLexicon.h"
#include "platform/FileContents.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

using nlohmann::json;

constexpr std::size_t kMinTypoTargetCharacters = 6;

// Any shape mismatch rejects the whole file; the decoder throws it to the one catch in
// `fromJson`.
struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& required(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) throw Rejected(key);
  return *found;
}

const json* optionalValue(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// A whole number in the signed 64-bit range; "3.0" is as good as "3".
std::int64_t integer(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Rejected("integer out of range");
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2^63 itself is the first double outside the range.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::trunc(number) == number && number >= -kLimit && number < kLimit) {
      return static_cast<std::int64_t>(number);
    }
  }
  throw Rejected("not an integer");
}

std::string text(const json& value) {
  if (!value.is_string()) throw Rejected("not a text");
  return value.get<std::string>();
}

std::vector<std::string> texts(const json& value) {
  if (!value.is_array()) throw Rejected("not an array");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const json& item : value) out.push_back(text(item));
  return out;
}

std::map<std::string, std::int64_t> integerMap(const json& value) {
  if (!value.is_object()) throw Rejected("not an object");
  std::map<std::string, std::int64_t> out;
  for (const auto& [key, item] : value.items()) out.emplace(key, integer(item));
  return out;
}

const json& objectIn(const json& value) {
  if (!value.is_object()) throw Rejected("not an object");
  return value;
}

TemporalLexicon::Daypart daypart(const json& value) {
  const json& object = objectIn(value);
  TemporalLexicon::Daypart part;
  part.name = text(required(object, "name"));
  part.startHour = integer(required(object, "startHour"));
  part.endHour = integer(required(object, "endHour"));
  part.aliases = texts(required(object, "aliases"));
  if (const json* offset = optionalValue(object, "impliesDayOffset")) {
    part.impliesDayOffset = integer(*offset);
  }
  return part;
}

TemporalLexicon::Recency recency(const json& value) {
  const json& object = objectIn(value);
  return {.aliases = texts(required(object, "aliases")),
          .minutes = integer(required(object, "minutes"))};
}

template <typename Item, typename Decode>
std::vector<Item> list(const json& value, Decode decode) {
  if (!value.is_array()) throw Rejected("not an array");
  std::vector<Item> out;
  out.reserve(value.size());
  for (const json& item : value) out.push_back(decode(item));
  return out;
}

TemporalLexicon decode(const json& document) {
  const json& object = objectIn(document);
  TemporalLexicon lexicon;
  lexicon.dayparts = list<TemporalLexicon::Daypart>(required(object, "dayparts"), daypart);
  lexicon.relativeDays = integerMap(required(object, "relativeDays"));
  const json& lastModifies = required(object, "lastModifiesDayparts");
  if (!lastModifies.is_boolean()) throw Rejected("lastModifiesDayparts");
  lexicon.lastModifiesDayparts = lastModifies.get<bool>();
  lexicon.recency = list<TemporalLexicon::Recency>(required(object, "recency"), recency);
  lexicon.units = integerMap(required(object, "units"));
  lexicon.durationLeads = texts(required(object, "durationLeads"));
  lexicon.agoWords = texts(required(object, "agoWords"));
  lexicon.numberWords = integerMap(required(object, "numberWords"));
  lexicon.weekdays = integerMap(required(object, "weekdays"));
  lexicon.months = integerMap(required(object, "months"));
  lexicon.thisWords = texts(required(object, "thisWords"));
  lexicon.previousWords = texts(required(object, "previousWords"));
  if (const json* next = optionalValue(object, "nextWords")) lexicon.nextWords = texts(*next);
  lexicon.clockWindowMinutes = integer(required(object, "clockWindowMinutes"));
  return lexicon;
}

void addTarget(std::set<std::string>& targets, const std::string& word) {
  if (text::graphemeCount(word) >= kMinTypoTargetCharacters) targets.insert(word);
}

}  // namespace

TemporalLexicon TemporalLexicon::empty() { return {}; }

std::optional<TemporalLexicon> TemporalLexicon::fromJson(std::string_view jsonText) {
  try {
    return decode(json::parse(jsonText));
  } catch (const json::exception&) {
    return std::nullopt;
  } catch (const Rejected&) {
    return std::nullopt;
  }
}

TemporalLexicon TemporalLexicon::load(const MivoraResources::Bundle& bundle) {
  const auto location = bundle.url("temporal", "json", "lexicon");
  if (!location) return empty();
  const auto contents = fileContents(*location);
  if (!contents) return empty();
  return fromJson(*contents).value_or(empty());
}

const TemporalLexicon& TemporalLexicon::shared() {
  static const TemporalLexicon instance = load(MivoraResources::bundle());
  return instance;
}

std::set<std::string> TemporalLexicon::typoTargets() const {
  std::set<std::string> targets;
  for (const Daypart& part : dayparts) {
    for (const std::string& alias : part.aliases) {
      if (alias.find(' ') == std::string::npos) addTarget(targets, alias);
    }
  }
  for (const auto& [key, offset] : relativeDays) {
    if (key.find(' ') == std::string::npos) addTarget(targets, key);
  }
  for (const auto& [key, weekday] : weekdays) addTarget(targets, key);
  return targets;
}

}  // namespace mivora
