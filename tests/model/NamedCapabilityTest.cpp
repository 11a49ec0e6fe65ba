#include <gtest/gtest.h>

#include <stop_token>
#include <string>

#include "core/model/NamedCapability.h"

namespace mivora {
namespace {

// Keeps what its one request held, answers nothing.
class EchoCapability final : public NamedCapability<"echo", "Echo Source"> {
 public:
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override {
    query = std::string(request.query);
    intent = &request.intent;
    planSlots = &request.planSlots;
    context = &request.context;
    stopRequested = request.stop.stop_requested();
    return {};
  }

  mutable std::string query;
  mutable const SearchIntent* intent = nullptr;
  mutable const CapabilitySlots* planSlots = nullptr;
  mutable const SearchContext* context = nullptr;
  mutable bool stopRequested = false;
};

TEST(NamedCapability, theSourceIsNamedByItsBasesArguments) {
  const EchoCapability source;
  const MivoraCapability& registered = source;
  EXPECT_EQ(registered.id(), "echo");
  EXPECT_EQ(registered.displayName(), "Echo Source");
  EXPECT_EQ(std::string(EchoCapability::kId), "echo");
  EXPECT_EQ(std::string(EchoCapability::kDisplayName), "Echo Source");
}

TEST(NamedCapability, everyArgumentReachesTheSourceAsOneRequest) {
  const EchoCapability source;
  const MivoraCapability& registered = source;
  const SearchIntent intent({.rawQuery = "budget"});
  const CapabilitySlots slots = {{"app", "Firefox"}};
  const SearchContext context;
  std::stop_source stop;
  stop.request_stop();

  EXPECT_TRUE(registered.fetchCandidates("budget", intent, slots, context, stop.get_token())
                  .empty());
  EXPECT_EQ(source.query, "budget");
  EXPECT_EQ(source.intent, &intent);
  EXPECT_EQ(source.planSlots, &slots);
  EXPECT_EQ(source.context, &context);
  EXPECT_TRUE(source.stopRequested);
}

}  // namespace
}  // namespace mivora
