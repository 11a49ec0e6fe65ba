#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "TemporalTestSupport.h"
#include "core/model/EnumText.h"
#include "core/understanding/planning/AppleMivoraPlanModel.h"
#include "core/understanding/planning/FoundationModelPlanner.h"
#include "core/understanding/planning/GeneratedPlan.h"
#include "platform/LanguageModelService.h"
#include "platform/fake/FakeLanguageModelService.h"

namespace mivora {
namespace {

using Guide = FoundationModelPlanner::Guide;
using nlohmann::json;

constexpr const char* kPreamble =
    "You read one query typed into a Mac launcher and decide which source answers it.\n"
    "Do not answer the query. Copy text exactly from the query for every text field; leave a "
    "field empty when the query does not say it.\n";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

TEST(FoundationModelPlanner, noPlannerWithoutAnOnDeviceModel) {
  EXPECT_EQ(FoundationModelPlanner::makeIfAvailable(platformDefault<LanguageModelService>()),
            nullptr);
  EXPECT_EQ(FoundationModelPlanner::makeIfAvailable(
                std::make_shared<FakeLanguageModelService>(/*available=*/false)),
            nullptr);
  EXPECT_NE(FoundationModelPlanner::makeIfAvailable(std::make_shared<FakeLanguageModelService>()),
            nullptr);
}

TEST(FoundationModelPlanner, instructionsListRoutesByNameAndExamplesInFileOrder) {
  const auto guide = Guide::decode(R"({
    "routes": {"mail": "mail messages", "apps": "applications"},
    "examples": [
      {"query": "launch spotify", "route": "apps", "subject": "spotify", "comment": "ignored"},
      {"query": "what did I read during standup", "route": "activity", "subject": "",
       "anchor": "standup", "openWithApp": null},
      {"query": "open \"q3\" in preview from mail yesterday", "route": "files", "subject": "q3",
       "anchor": "a", "timePhrase": "yesterday", "sourceApp": "mail", "openWithApp": "preview"}
    ]})");
  ASSERT_TRUE(guide);

  EXPECT_EQ(FoundationModelPlanner::instructions(guide),
            std::string(kPreamble) +
                "Sources:\n"
                "- apps: applications\n"
                "- mail: mail messages\n"
                "Examples:\n"
                "\"launch spotify\" \u2192 route=apps, subject=\"spotify\"\n"
                "\"what did I read during standup\" \u2192 route=activity, subject=\"\", "
                "anchor=\"standup\"\n"
                "\"open \"q3\" in preview from mail yesterday\" \u2192 route=files, "
                "subject=\"q3\", openWithApp=\"preview\", sourceApp=\"mail\", "
                "timePhrase=\"yesterday\", anchor=\"a\"");
}

TEST(FoundationModelPlanner, instructionsWithoutAGuideHaveNoSourcesOrExamples) {
  EXPECT_EQ(FoundationModelPlanner::instructions(std::nullopt),
            std::string(kPreamble) + "Sources:\nExamples:");
}

struct InvalidGuideRow {
  const char* name;
  const char* json;
};

class FoundationModelPlannerInvalidGuide : public testing::TestWithParam<InvalidGuideRow> {};

TEST_P(FoundationModelPlannerInvalidGuide, isNoGuideAtAll) {
  EXPECT_EQ(Guide::decode(GetParam().json), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    FoundationModelPlanner, FoundationModelPlannerInvalidGuide,
    testing::Values(
        InvalidGuideRow{"NotJson", "{\"routes\": "}, InvalidGuideRow{"NotAnObject", "[]"},
        InvalidGuideRow{"RoutesMissing", R"({"examples": []})"},
        InvalidGuideRow{"ExamplesMissing", R"({"routes": {}})"},
        InvalidGuideRow{"DescriptionNotText", R"({"routes": {"apps": 1}, "examples": []})"},
        InvalidGuideRow{"ExampleWithoutSubject",
                        R"({"routes": {}, "examples": [{"query": "q", "route": "apps"}]})"},
        InvalidGuideRow{"OptionalKeyNotText",
                        R"({"routes": {}, "examples": [
                          {"query": "q", "route": "apps", "subject": "", "anchor": 3}]})"}),
    rowName);

TEST(FoundationModelPlanner, shippedGuideDescribesEveryRoute) {
  const auto guide = Guide::load(testing_support::shippedBundle());
  ASSERT_TRUE(guide);
  std::vector<std::string> described;
  for (const auto& [route, description] : guide->routes) {
    described.push_back(route);
    EXPECT_FALSE(description.empty()) << route;
  }
  std::vector<std::string> routes(EnumNames<MivoraPlan::Route>::names.begin(),
                                  EnumNames<MivoraPlan::Route>::names.end());
  std::ranges::sort(routes);
  EXPECT_EQ(described, routes);
  ASSERT_FALSE(guide->examples.empty());
  for (const Guide::Example& example : guide->examples) {
    EXPECT_TRUE(enumFromString<GeneratedRoute>(example.route)) << example.query;
  }
}

TEST(FoundationModelPlanner, shippedGuideIsQuotedWithRoutesSortedByName) {
  const auto guide = Guide::load(testing_support::shippedBundle());
  const std::vector<std::string> lines = linesOf(FoundationModelPlanner::instructions(guide));
  const auto sources = std::ranges::find(lines, "Sources:");
  const auto examples = std::ranges::find(lines, "Examples:");
  ASSERT_NE(examples, lines.end());
  const std::vector<std::string> routeLines(sources + 1, examples);
  EXPECT_EQ(routeLines.size(), enumCount<MivoraPlan::Route>());
  EXPECT_TRUE(std::ranges::is_sorted(routeLines));
  EXPECT_EQ(routeLines.front().rfind("- activity: ", 0), 0u);
  EXPECT_EQ(routeLines.back().rfind("- windows: ", 0), 0u);
  EXPECT_EQ(static_cast<std::size_t>(lines.end() - examples - 1), guide->examples.size());
}

TEST(GeneratedPlan, schemaOffersTenRoutesAndGuidesEveryFieldInOrder) {
  const auto& schema = GeneratedPlan::schema();
  std::vector<std::string> fields;
  for (const auto& [field, property] : schema["properties"].items()) {
    fields.push_back(field);
    EXPECT_FALSE(property["description"].get<std::string>().empty()) << field;
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"route", "subject", "openWithApp", "sourceApp",
                                              "timePhrase", "anchor"}));
  EXPECT_EQ(schema["properties"]["route"]["enum"],
            nlohmann::ordered_json({"files", "folders", "projects", "apps", "code", "windows",
                                    "activity", "clipboard", "mail", "system"}));
  EXPECT_EQ(schema["properties"]["route"]["description"], "Which source answers the query");
}

json answer(std::string route) {
  return {{"route", std::move(route)}, {"subject", " budget "},     {"openWithApp", "numbers"},
          {"sourceApp", ""},           {"timePhrase", "last week"}, {"anchor", ""}};
}

TEST(AppleMivoraPlanModel, proposalCarriesTheModelsRouteAndUntrimmedTexts) {
  auto service = std::make_shared<FakeLanguageModelService>();
  service->answerWith(answer("files"));
  AppleMivoraPlanModel model(service);

  const auto proposal = model.propose("budget in numbers from last week", {});

  EXPECT_EQ(proposal,
            (PlanProposal{MivoraPlan::Route::files, " budget ", "numbers", "", "last week", ""}));
  const auto requests = service->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request.prompt, "budget in numbers from last week");
  EXPECT_EQ(requests[0].request.options.temperature, 0.0);
  EXPECT_EQ(requests[0].request.options.maximumResponseTokens, std::nullopt);
  EXPECT_TRUE(requests[0].request.includeSchemaInPrompt);
  EXPECT_EQ(requests[0].request.schema, GeneratedPlan::schema());
  EXPECT_EQ(service->instructions().front(), FoundationModelPlanner::instructions());
}

struct RefusedAnswerRow {
  const char* name;
  std::optional<json> answer;
};

class AppleMivoraPlanModelRefusal : public testing::TestWithParam<RefusedAnswerRow> {};

TEST_P(AppleMivoraPlanModelRefusal, givesNoProposalAndPrewarmsTheNextSession) {
  auto service = std::make_shared<FakeLanguageModelService>();
  const std::optional<json> reply = GetParam().answer;
  service->setResponder([reply](const GuidedRequest&, std::stop_token) { return reply; });
  AppleMivoraPlanModel model(service);

  EXPECT_EQ(model.propose("next meeting", {}), std::nullopt);
  EXPECT_EQ(service->prewarmedSessions(), std::vector<int>{2});
}

INSTANTIATE_TEST_SUITE_P(AppleMivoraPlanModel, AppleMivoraPlanModelRefusal,
                         testing::Values(RefusedAnswerRow{"RequestFailed", std::nullopt},
                                         RefusedAnswerRow{"RouteNotOfferedToTheModel",
                                                          answer("calendar")},
                                         RefusedAnswerRow{"RouteCaseDiffers", answer("Files")},
                                         RefusedAnswerRow{"FieldMissing", json{{"route", "files"}}},
                                         RefusedAnswerRow{"NotAnObject", json("files")}),
                         rowName);

TEST(AppleMivoraPlanModel, eachProposalTakesTheWarmedSessionAndWarmsANewOne) {
  auto service = std::make_shared<FakeLanguageModelService>();
  service->answerWith(answer("apps"));
  AppleMivoraPlanModel model(service);

  model.propose("first", {});
  model.propose("second", {});

  std::vector<int> askedSessions;
  for (const auto& request : service->requests()) askedSessions.push_back(request.session);
  EXPECT_EQ(askedSessions, (std::vector<int>{1, 2}));
  EXPECT_EQ(service->prewarmedSessions(), (std::vector<int>{2, 3}));
  EXPECT_EQ(service->sessionsMade(), 3);
}

TEST(AppleMivoraPlanModel, cancelledRequestGivesNoProposalWithinTheTimeLimit) {
  auto service = std::make_shared<FakeLanguageModelService>();
  service->setResponder([](const GuidedRequest&, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
    return std::optional<json>();
  });
  AppleMivoraPlanModel model(service);

  EXPECT_EQ(model.proposeWithin("slow query", std::chrono::milliseconds(1)), std::nullopt);
  EXPECT_EQ(service->prewarmedSessions(), std::vector<int>{2});
}

}  // namespace
}  // namespace mivora
