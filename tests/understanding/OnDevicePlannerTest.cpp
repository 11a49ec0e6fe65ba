#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/understanding/planning/OnDevicePlanner.h"
#include "platform/fake/FakeLanguageModelService.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<FakeLanguageModelService> serviceAnswering(nlohmann::json answer) {
  auto service = std::make_shared<FakeLanguageModelService>();
  service->answerWith(std::move(answer));
  return service;
}

TEST(OnDevicePlanner, mailAsksForPeopleAndCodeForSixNames) {
  auto service = serviceAnswering({{"people", {"Anna Smith"}}, {"names", {"signin", "token"}}});
  OnDevicePlanner planner(service);

  const auto people = planner.propose("mail from anna smith", QueryPlan::Source::mail, {});
  ASSERT_TRUE(people);
  QueryPlan expected;
  expected.people = {"Anna Smith"};
  EXPECT_EQ(*people, expected) << "nothing but the people is set";

  const auto code = planner.propose("function that signs users in", QueryPlan::Source::code, {});
  ASSERT_TRUE(code);
  EXPECT_EQ(code->relatedTerms, (std::vector<std::string>{"signin", "token"}));
  EXPECT_TRUE(code->people.empty());

  EXPECT_EQ(service->instructions(), (std::vector<std::string>{OnDevicePlanner::kPeopleInstructions,
                                                               OnDevicePlanner::kVocabularyInstructions}));
  const auto requests = service->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request.prompt, "mail from anna smith");
  EXPECT_TRUE(requests[0].request.schema["properties"].contains("people"));
  EXPECT_EQ(requests[1].request.prompt, "Concept: function that signs users in");
  EXPECT_EQ(requests[1].request.schema["properties"]["names"]["minItems"], 6);
  EXPECT_EQ(requests[1].request.schema["properties"]["names"]["maxItems"], 6);
  EXPECT_TRUE(requests[1].request.includeSchemaInPrompt);
}

TEST(OnDevicePlanner, emptyPeopleAreAPlanAndOtherSourcesAskNothing) {
  auto service = serviceAnswering({{"people", nlohmann::json::array()}});
  OnDevicePlanner planner(service);
  const auto none = planner.propose("mail from nobody", QueryPlan::Source::messages, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->people.empty());
  EXPECT_FALSE(planner.propose("report", QueryPlan::Source::files, {}));
  EXPECT_FALSE(planner.propose("report", QueryPlan::Source::any, {}));
  EXPECT_EQ(service->sessionsMade(), 1);
}

TEST(OnDevicePlanner, aSlowModelIsCutOffAtTheBoundAndAFailingOneAtOnce) {
  auto service = std::make_shared<FakeLanguageModelService>();
  bool sawStop = false;
  service->setResponder([&sawStop](const GuidedRequest&, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    sawStop = wake.wait_for(lock, stop, 30s, [] { return false; }) || stop.stop_requested();
    return std::optional<nlohmann::json>(nlohmann::json{{"people", {"Late"}}});
  });
  OnDevicePlanner slow(service, 20ms);
  EXPECT_FALSE(slow.propose("mail from anna", QueryPlan::Source::mail, {}));
  EXPECT_TRUE(sawStop) << "the request was cancelled when the bound passed";

  service->setResponder([](const GuidedRequest&, std::stop_token) { return std::nullopt; });
  EXPECT_FALSE(OnDevicePlanner(service).propose("mail from anna", QueryPlan::Source::mail, {}));
}

TEST(OnDevicePlanner, aCancelledProposalEndsWithNothing) {
  auto service = std::make_shared<FakeLanguageModelService>();
  std::stop_source cancel;
  service->setResponder([&cancel](const GuidedRequest&, std::stop_token stop) {
    cancel.request_stop();  // the caller gives up while the model works
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, 30s, [] { return false; });
    return std::optional<nlohmann::json>(nlohmann::json{{"people", {"Late"}}});
  });
  EXPECT_FALSE(OnDevicePlanner(service).propose("mail from anna", QueryPlan::Source::mail,
                                                cancel.get_token()));
}

TEST(OnDevicePlanner, unavailableModelMakesNoSession) {
  auto service = std::make_shared<FakeLanguageModelService>(/*available=*/false);
  OnDevicePlanner planner(service);
  EXPECT_FALSE(planner.isAvailable());
  EXPECT_FALSE(planner.propose("mail from anna smith", QueryPlan::Source::mail, {}));
  planner.prewarm();
  EXPECT_EQ(service->sessionsMade(), 0);
  EXPECT_FALSE(OnDevicePlanner(LanguageModelService::shared()).isAvailable())
      << "Linux has no on-device model";
}

}  // namespace
}  // namespace mivora
