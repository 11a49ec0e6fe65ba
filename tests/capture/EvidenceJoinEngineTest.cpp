#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "capture/EvidenceTestSupport.h"
#include "core/capture/BrowserEvidenceProvider.h"
#include "core/capture/EvidenceJoinEngine.h"
#include "core/capture/FileSystemEvidenceProvider.h"
#include "core/capture/WorkspaceEvidenceProvider.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using capturetest::idsOf;
using capturetest::kNow;
using Relation = EvidenceJoinPlan::Relation;

// 10:00 on the test's day.
const Date kTen = kNow - 5h;

MivoraEvidenceEvent span(std::string id, Date start, Date end,
                         EvidenceStrength strength = EvidenceStrength::foregroundDocument,
                         MivoraActivity::Kind kind = MivoraActivity::Kind::observed) {
  return MivoraEvidenceEvent::normalized({.id = std::move(id),
                                          .start = start,
                                          .end = end,
                                          .kind = kind,
                                          .source = EvidenceSource::activity,
                                          .strength = strength});
}

// Answers with fixed records, or fails.
class FixedProvider final : public EvidenceProvider {
 public:
  explicit FixedProvider(std::vector<MivoraEvidenceEvent> anchors,
                         std::vector<MivoraEvidenceEvent> targets = {}, bool fails = false)
      : anchors_(std::move(anchors)), targets_(std::move(targets)), fails_(fails) {}
  std::vector<MivoraEvidenceEvent> query(const EvidenceQuery& plan) override {
    if (fails_) throw std::runtime_error("unavailable");
    return plan.limit == 1 ? anchors_ : targets_;
  }

 private:
  std::vector<MivoraEvidenceEvent> anchors_, targets_;
  bool fails_;
};

// Anchor queries are told apart by their limit of 1.
EvidenceJoinPlan plan(Relation relation, double before = 0, double after = 0) {
  return EvidenceJoinPlan::normalized({.anchor = {.limit = 1},
                                       .target = {.limit = 2},
                                       .relation = relation,
                                       .beforeWindow = before,
                                       .afterWindow = after});
}

TEST(EvidenceJoinEngine, relationsJoinAtTheirDistances) {
  const auto anchor = span("anchor", kTen, kTen + 1h);
  const struct {
    const char* name;
    EvidenceJoinPlan plan;
    Date start, end;
    std::optional<double> distance;
  } cases[] = {
      {"during: overlaps the end", plan(Relation::during), kTen + 59min, kTen + 90min, 0.0},
      {"during: starts at the end", plan(Relation::during), kTen + 1h, kTen + 2h, 0.0},
      {"during: a second later", plan(Relation::during), kTen + 1h + 1s, kTen + 2h, std::nullopt},
      {"before: ends 5 min before", plan(Relation::before, 600), kTen - 10min, kTen - 5min, 300.0},
      {"before: beyond the window", plan(Relation::before, 600), kTen - 20min, kTen - 10min - 1s,
       std::nullopt},
      {"before: overlapping", plan(Relation::before, 600), kTen - 5min, kTen + 1min, std::nullopt},
      {"after: 10 min after", plan(Relation::after, 0, 600), kTen + 70min, kTen + 80min, 600.0},
      {"around: overlapping, no windows", plan(Relation::around), kTen + 10min, kTen + 20min, 0.0},
      {"around: earlier, before window", plan(Relation::around, 60, 0), kTen - 2min, kTen - 1min,
       60.0},
      {"around: same start, after window", plan(Relation::around, 600, 0), kTen, kTen + 2h, 0.0},
      {"around: later, after window", plan(Relation::around, 600, 0), kTen + 61min, kTen + 2h,
       std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EvidenceJoinEngine::distance(anchor, span("t", c.start, c.end), c.plan), c.distance)
        << c.name;
}

TEST(EvidenceJoinEngine, negativeOrMissingWindowsBecomeZero) {
  EXPECT_EQ(plan(Relation::before, -5).beforeWindow, 0);
  EXPECT_EQ(plan(Relation::after, 0, std::nan("")).afterWindow, 0);
}

TEST(EvidenceJoinEngine, explanationTakesTheWeakerStrength) {
  const auto target = span("t", kTen, kTen, EvidenceStrength::fileSystemEvent,
                           MivoraActivity::Kind::downloaded);
  const auto shared = [](MivoraEvidenceEvent event) {
    return std::make_shared<const MivoraEvidenceEvent>(std::move(event));
  };
  const auto verified =
      EvidenceJoinEngine::joined(shared(span("a", kTen, kTen)), shared(target), 0, Relation::during);
  EXPECT_EQ(verified.explanation,
            (EvidenceExplanation{.kind = EvidenceExplanation::Kind::observed,
                                 .text = "Downloaded during observed",
                                 .source = EvidenceSource::activity,
                                 .strength = EvidenceStrength::fileSystemEvent,
                                 .timestamp = kTen,
                                 .verified = true}));
  const auto inferred = EvidenceJoinEngine::joined(
      shared(span("a", kTen, kTen, EvidenceStrength::inferredTimestamp)), shared(target), 0,
      Relation::during);
  EXPECT_FALSE(inferred.explanation.verified);
  EXPECT_EQ(inferred.explanation.kind, EvidenceExplanation::Kind::timestampInference);
  EXPECT_EQ(inferred.explanation.strength, EvidenceStrength::inferredTimestamp);
}

TEST(EvidenceJoinEngine, verifiedFirstThenNearerThenLaterTarget) {
  const auto anchor = span("anchor", kTen, kTen + 1h);
  const auto inferredNear = span("inferred", kTen + 1h, kTen + 1h, EvidenceStrength::inferredTimestamp);
  const auto far = span("far", kTen + 1h + 500s, kTen + 2h);
  const auto nearEarly = span("near-early", kTen + 1h + 100s, kTen + 2h);
  const auto nearLate = span("near-late", kTen + 1h + 100s, kTen + 3h);
  EvidenceJoinEngine engine(
      {std::make_shared<FixedProvider>(std::vector{anchor},
                                       std::vector{inferredNear, far, nearEarly, nearLate})});
  std::vector<std::string> targets;
  for (const EvidenceJoin& join : engine.execute(plan(Relation::after, 0, 600)))
    targets.push_back(join.target->id);
  EXPECT_EQ(targets, (std::vector<std::string>{"near-early", "near-late", "far", "inferred"}));
}

TEST(EvidenceJoinEngine, failingProvidersAndRepeatedIdsAreAbsorbed) {
  const auto anchor = span("anchor", kTen, kTen + 1h);
  const auto target = span("target", kTen + 10min, kTen + 20min);
  EvidenceJoinEngine engine({
      std::make_shared<FixedProvider>(std::vector<MivoraEvidenceEvent>{}, std::vector<MivoraEvidenceEvent>{}, true),
      std::make_shared<FixedProvider>(std::vector{anchor}, std::vector{target, anchor}),
      std::make_shared<FixedProvider>(std::vector{anchor}, std::vector{target}),
  });
  const auto joins = engine.execute(plan(Relation::during));
  ASSERT_EQ(joins.size(), 1u) << "one target id, never the anchor with itself";
  EXPECT_EQ(joins[0].target->id, "target");
}

TEST(EvidenceProviders, browserAnswersNothingWithoutRange) {
  BrowserEvidenceProvider provider({}, IndexPolicy::defaultPolicy());
  EXPECT_TRUE(provider.query({.terms = {"anything"}}).empty());
}

TEST(EvidenceProviders, fileSystemRecordsWithTheClocksNow) {
  auto clock = std::make_shared<ManualClock>(kNow);
  auto index = std::make_shared<EvidenceIndex>(":memory:");
  FileSystemEvidenceProvider provider(index, clock);
  provider.record("/tmp/report.pdf", MivoraActivity::Kind::opened, kNow - 1min);
  EXPECT_EQ(index->count(), 0) << "only created, edited and downloaded are recorded";

  provider.record("/tmp/./report.pdf", MivoraActivity::Kind::downloaded, kNow - 1min);
  provider.record("/tmp/later.pdf", MivoraActivity::Kind::created, kNow + 1min);
  const auto found = provider.query({});
  ASSERT_EQ(found.size(), 1u) << "an event dated after the clock is refused";
  EXPECT_EQ(found[0].resourceID, "/tmp/report.pdf");
  EXPECT_EQ(found[0].id, "fileSystem:downloaded:" +
                             std::to_string(static_cast<std::int64_t>(
                                 secondsSince1970(kNow - 1min) * 1000)) +
                             ":/tmp/report.pdf");

  // The clock moves on past the event's date; the store is still handed the clock's time.
  clock->set(kNow + 2min);
  provider.record("/tmp/later.pdf", MivoraActivity::Kind::created, kNow + 1min);
  EXPECT_EQ(provider.query({}).size(), 2u);
}

TEST(EvidenceProviders, workspaceRecordsAreDatedByTheClock) {
  storetest::ScratchFolder config;
  const auto workspace = config.folder("projects/atlas");
  config.write("Code/User/globalStorage/storage.json",
               R"({"windowsState":{"lastActiveWindow":{"folder":"file://)" + workspace.string() +
                   R"("}}})");
  WorkspaceEvidenceProvider provider("Code", config.path(), [] { return kNow; },
                                     platformDefault<FileEnumerator>());
  const auto found = provider.query({.terms = {"unrelated"}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "workspace::Code::" + workspace.string());
  EXPECT_EQ(found[0].start, kNow);
  EXPECT_EQ(found[0].title, "atlas");
  EXPECT_EQ(found[0].strength, EvidenceStrength::inferredTimestamp);
  EXPECT_EQ(provider.query({}), found);
}

}  // namespace
}  // namespace mivora
