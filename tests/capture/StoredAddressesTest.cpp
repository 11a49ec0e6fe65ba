#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "capture/EvidenceTestSupport.h"
#include "core/capture/EvidenceIndex.h"
#include "core/store/ActivityStore.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using capturetest::kNow;

// A visited address and what the stores keep of it.
struct AddressRow {
  const char* name;
  std::string visited;
  std::string stored;
  std::string secret;  // a value no store may be found by
};

class StoredAddressesTest : public testing::TestWithParam<AddressRow> {};

TEST_P(StoredAddressesTest, visitsAreStoredWithoutTheirTokens) {
  const AddressRow& row = GetParam();

  EvidenceIndex evidence(":memory:");
  evidence.record(MivoraEvidenceEvent::normalized({.id = "browser::Firefox::1::" + row.visited,
                                                   .start = kNow - 1min,
                                                   .end = kNow - 1min,
                                                   .kind = MivoraActivity::Kind::visited,
                                                   .resourceType = SearchCandidateType::webPage,
                                                   .resourceID = row.visited,
                                                   .title = "Page",
                                                   .sourceURL = row.visited,
                                                   .source = EvidenceSource::browserHistory,
                                                   .strength = EvidenceStrength::browserVisit}),
                  IndexPolicy::defaultPolicy(), kNow);
  const auto records = evidence.query({}, IndexPolicy::defaultPolicy(), kNow);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sourceURL, row.stored);
  EXPECT_EQ(records[0].resourceID, row.stored);
  EXPECT_EQ(records[0].id, "browser::Firefox::1::" + row.stored);

  ActivityStore timeline(std::nullopt);
  timeline.record({.time = kNow, .app = "Firefox", .title = "Page", .url = row.visited});
  timeline.recordTabs({{.time = kNow, .browser = "Firefox", .title = "Page", .url = row.visited}});
  const DateInterval around{kNow - 1min, kNow + 1min};
  const auto frames = timeline.frames(around, {}, false, {}, 10);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].url, row.stored);
  const auto tabs = timeline.tabs({around}, {}, 10);
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, row.stored);
  if (!row.secret.empty()) {
    EXPECT_TRUE(timeline.frames(around, {row.secret}, false, {}, 10).empty());
    EXPECT_TRUE(timeline.tabs({around}, {row.secret}, 10).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoredAddressesTest,
    testing::Values(
        AddressRow{"AccessToken", "https://app.example.org/cb?state=7&access_token=zq81xk",
                   "https://app.example.org/cb?state=7", "zq81xk"},
        AddressRow{"ResetLink", "https://example.org/reset?token=zq82xk&sig=zq83xk",
                   "https://example.org/reset", "zq82xk"},
        AddressRow{"ApiKey", "https://maps.example.org/api?q=oslo&key=zq84xk",
                   "https://maps.example.org/api?q=oslo", "zq84xk"},
        AddressRow{"OauthCode", "https://example.org/login?code=zq85xk&lang=en",
                   "https://example.org/login?lang=en", "zq85xk"},
        AddressRow{"PasswordInUserPart", "https://ann:zq86xk@intranet.example.org/",
                   "https://ann@intranet.example.org/", "zq86xk"},
        AddressRow{"TokenInFragment", "https://app.example.org/#access_token=zq87xk",
                   "https://app.example.org/", "zq87xk"},
        AddressRow{"SessionId", "https://shop.example.org/cart?session_id=zq88xk&item=4",
                   "https://shop.example.org/cart?item=4", "zq88xk"},
        AddressRow{"SessionIdInPath", "https://shop.example.org/cart;jsessionid=zq89xk?item=4",
                   "https://shop.example.org/cart?item=4", "zq89xk"},
        AddressRow{"SlackWebhook",
                   "https://hooks.slack.com/services/T0A1B2C3D/B4E5F6G7H/zq90xkEFGHijklMNOPqrst",
                   "https://hooks.slack.com/services/", "zq90xkEFGHijklMNOPqrst"},
        AddressRow{"PlainAddress", "https://example.org/docs?page=2#install",
                   "https://example.org/docs?page=2#install", ""}),
    rowName);

}  // namespace
}  // namespace mivora
