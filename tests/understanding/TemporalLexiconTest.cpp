#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json handBuiltDocument() {
  std::ifstream file(fs::path(MIVORA_TEST_FIXTURES) / "understanding/temporal-hand-built.json");
  return json::parse(file);
}

TEST(TemporalLexicon, decodesAllFourteenKeys) {
  const auto lexicon = TemporalLexicon::fromJson(handBuiltDocument().dump());
  ASSERT_TRUE(lexicon);

  ASSERT_EQ(lexicon->dayparts.size(), 4u);
  EXPECT_EQ(lexicon->dayparts[0].name, "night") << "dayparts keep their order";
  EXPECT_EQ(lexicon->dayparts[0].impliesDayOffset, 0);
  EXPECT_EQ(lexicon->dayparts[1].impliesDayOffset, std::nullopt);
  EXPECT_EQ(lexicon->dayparts[3].aliases, (std::vector<std::string>{"morning", "early morning"}));
  EXPECT_EQ(lexicon->relativeDays.at("tomorrow week"), 8);
  EXPECT_TRUE(lexicon->lastModifiesDayparts);
  EXPECT_EQ(lexicon->recency[1].minutes, 5);
  EXPECT_EQ(lexicon->units.at("hours"), 3600);
  EXPECT_EQ(lexicon->weekdays.at("tuesday"), 3);
  EXPECT_EQ(lexicon->nextWords, std::vector<std::string>{"next"});
  EXPECT_EQ(lexicon->clockWindowMinutes, 30);
}

TEST(TemporalLexicon, nextWordsMayBeAbsentOrNull) {
  json withoutNext = handBuiltDocument();
  withoutNext.erase("nextWords");
  json nullNext = handBuiltDocument();
  nullNext["nextWords"] = nullptr;

  for (const json& document : {withoutNext, nullNext}) {
    const auto lexicon = TemporalLexicon::fromJson(document.dump());
    ASSERT_TRUE(lexicon) << document["nextWords"];
    EXPECT_EQ(lexicon->nextWords, std::nullopt);
  }
}

struct DecodingCase {
  const char* name;
  std::function<void(json&)> change;
  bool decodes;
};

class TemporalLexiconDecoding : public testing::TestWithParam<DecodingCase> {};

TEST_P(TemporalLexiconDecoding, acceptsTheWholeFileOrNothing) {
  json document = handBuiltDocument();
  GetParam().change(document);
  EXPECT_EQ(TemporalLexicon::fromJson(document.dump()).has_value(), GetParam().decodes);
}

INSTANTIATE_TEST_SUITE_P(
    TemporalLexicon, TemporalLexiconDecoding,
    testing::Values(
        DecodingCase{"extraKeysAreIgnored",
                     [](json& d) {
                       d["comment"] = "not a key of the table";
                       d["dayparts"][0]["colour"] = "blue";
                     },
                     true},
        DecodingCase{"impliesDayOffsetMayBeNull",
                     [](json& d) { d["dayparts"][0]["impliesDayOffset"] = nullptr; }, true},
        DecodingCase{"aWholeNumberWrittenAsFloatIsAnInteger",
                     [](json& d) { d["clockWindowMinutes"] = 30.0; }, true},
        DecodingCase{"daypartWithoutStartHour",
                     [](json& d) { d["dayparts"][1].erase("startHour"); }, false},
        DecodingCase{"withoutClockWindowMinutes", [](json& d) { d.erase("clockWindowMinutes"); },
                     false},
        DecodingCase{"nullInARequiredKey", [](json& d) { d["thisWords"] = nullptr; }, false},
        DecodingCase{"textWhereAnIntegerIsDue", [](json& d) { d["units"]["hour"] = "3600"; },
                     false},
        DecodingCase{"numberInAListOfText",
                     [](json& d) {
                       d["agoWords"] = {"ago", 1};
                     },
                     false},
        DecodingCase{"objectWhereAnArrayIsDue", [](json& d) { d["dayparts"] = json::object(); },
                     false},
        DecodingCase{"numberWhereABooleanIsDue", [](json& d) { d["lastModifiesDayparts"] = 1; },
                     false},
        DecodingCase{"fractionWhereAnIntegerIsDue", [](json& d) { d["clockWindowMinutes"] = 2.5; },
                     false},
        DecodingCase{"integerBeyondSixtyFourBits",
                     [](json& d) { d["units"]["hour"] = 9223372036854775808u; }, false},
        DecodingCase{"recencyWithoutMinutes", [](json& d) { d["recency"][0].erase("minutes"); },
                     false},
        DecodingCase{"arrayInsteadOfObject", [](json& d) { d = json::array({d}); }, false}),
    rowName);

// A bundle folder of its own for each test, holding whatever "lexicon/temporal.json" it needs.
class TemporalLexiconLoading : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivora-temporal-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }

  MivoraResources::Bundle bundleWith(const std::optional<std::string>& contents) const {
    if (contents) {
      fs::create_directories(folder_ / "lexicon");
      std::ofstream(folder_ / "lexicon/temporal.json") << *contents;
    }
    return MivoraResources::Bundle(folder_);
  }

  fs::path folder_;
};

TEST_F(TemporalLexiconLoading, anUnusableFileSilentlyGivesTheEmptyTable) {
  json withoutWindow = handBuiltDocument();
  withoutWindow.erase("clockWindowMinutes");
  for (const std::optional<std::string>& contents :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("[]"), std::optional<std::string>(withoutWindow.dump())}) {
    const TemporalLexicon lexicon = TemporalLexicon::load(bundleWith(contents));
    EXPECT_EQ(lexicon, TemporalLexicon::empty()) << contents.value_or("(no file)");
    EXPECT_EQ(lexicon.clockWindowMinutes, 30);
  }
}

TEST_F(TemporalLexiconLoading, aCompleteFileIsReadWhole) {
  EXPECT_EQ(TemporalLexicon::load(bundleWith(handBuiltDocument().dump())),
            TemporalLexicon::fromJson(handBuiltDocument().dump()));
}

TEST(TemporalLexicon, typoTargetsAreSingleDayWordsOfSixOrMoreCharacters) {
  TemporalLexicon lexicon;
  lexicon.dayparts = {{.name = "evening", .aliases = {"eveni", "evenin", "late night"}}};
  lexicon.relativeDays = {{"yesterday", -1}, {"two days", -2}, {"today", 0}};
  lexicon.weekdays = {{"mon-day", 2}, {"tue", 3}};
  lexicon.months = {{"january", 1}};
  lexicon.units = {{"minutes", 60}};
  lexicon.numberWords = {{"eleven", 11}};

  EXPECT_EQ(lexicon.typoTargets(), (std::set<std::string>{"evenin", "mon-day", "yesterday"}));
}

TEST(TemporalLexicon, theEmptyTableHasAThirtyMinuteClockWindowAndNoWords) {
  const TemporalLexicon empty = TemporalLexicon::empty();
  EXPECT_TRUE(empty.dayparts.empty());
  EXPECT_TRUE(empty.units.empty());
  EXPECT_FALSE(empty.lastModifiesDayparts);
  EXPECT_EQ(empty.nextWords, std::nullopt);
  EXPECT_EQ(empty.clockWindowMinutes, 30);
}

// ---- The shipped table -------------------------------------------------------------------

std::string shippedText() {
  const auto location = testing_support::shippedBundle().url("temporal", "json", "lexicon");
  if (!location) return {};
  std::ifstream file(*location);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ShippedTemporalLexicon, decodesThroughTheBundleBesideTheProgram) {
  ASSERT_TRUE(TemporalLexicon::fromJson(shippedText())) << "the shipped file must decode";
  EXPECT_EQ(testing_support::shippedLexicon(), TemporalLexicon::fromJson(shippedText()));
  EXPECT_EQ(testing_support::shippedLexicon().clockWindowMinutes, 30);
}

// An entry that is not exactly what the tokeniser makes of it can never match.
void expectMatchable(const std::string& entry, bool mayBePhrase) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= entry.size();) {
    const std::size_t end = std::min(entry.find(' ', start), entry.size());
    words.push_back(entry.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_TRUE(mayBePhrase || words.size() == 1) << '"' << entry << "\" is a phrase";
  EXPECT_EQ(TemporalResolver::tokens(entry), words) << '"' << entry << "\" is no token sequence";
}

TEST(ShippedTemporalLexicon, everyEntryIsWrittenAsTheTokeniserReadsQueries) {
  const TemporalLexicon& lexicon = testing_support::shippedLexicon();
  for (const auto& part : lexicon.dayparts) {
    for (const auto& alias : part.aliases) expectMatchable(alias, true);
  }
  for (const auto& entry : lexicon.recency) {
    for (const auto& alias : entry.aliases) expectMatchable(alias, true);
  }
  for (const auto& [key, offset] : lexicon.relativeDays) expectMatchable(key, true);
  for (const auto* map :
       {&lexicon.units, &lexicon.numberWords, &lexicon.weekdays, &lexicon.months}) {
    for (const auto& [key, value] : *map) expectMatchable(key, false);
  }
  ASSERT_TRUE(lexicon.nextWords);
  for (const auto* list : {&lexicon.durationLeads, &lexicon.agoWords, &lexicon.thisWords,
                           &lexicon.previousWords, &*lexicon.nextWords}) {
    for (const auto& word : *list) expectMatchable(word, false);
  }
}

TEST(ShippedTemporalLexicon, namesEveryWeekdayAndMonthByTheCalendarsNumbers) {
  const TemporalLexicon& lexicon = testing_support::shippedLexicon();
  std::set<std::int64_t> weekdays, months;
  for (const auto& [name, number] : lexicon.weekdays) weekdays.insert(number);
  for (const auto& [name, number] : lexicon.months) months.insert(number);
  EXPECT_EQ(weekdays, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(months, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(lexicon.weekdays.at("sunday"), 1);
  EXPECT_EQ(lexicon.weekdays.at("saturday"), 7);
  for (const auto& [name, seconds] : lexicon.units) EXPECT_GT(seconds, 0) << name;
}

}  // namespace
}  // namespace mivora
