#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/planning/IntentDescription.h"
#include "core/understanding/planning/MivoraPlanBridge.h"

namespace mivora {
namespace {

using Plan = MivoraPlan;
using Route = Plan::Route;
using Task = Plan::Task;
using Strings = std::vector<std::string>;
using Operation = MivoraQueryPlan::Operation;

const Strings kAnyRoute = {"file_search", "app_launcher",  "window_search",
                           "clipboard",   "system_action", "calendar_events"};
const DateInterval kYesterday{dateFromSecondsSince1970(1'710'000'000),
                              dateFromSecondsSince1970(1'710'086'399)};

Plan planOf(Route route, Task task = Task::find) {
  Plan plan;
  plan.route = route;
  plan.task = task;
  return plan;
}

// A lexicon with one content word served by two sites and a few words that only say "the web".
QueryLexicon webLexicon() {
  QueryLexicon lexicon;
  lexicon.webContentHosts = {{"video", {"youtube.com", "vimeo.com"}}, {"code", {"github.com"}}};
  lexicon.webWords = {"online", "web", "site"};
  return lexicon;
}

struct PlanCase {
  const char* name;
  Plan (*plan)();  // a function pointer: GCC 12 at -O3 misjudges std::function in these tables
};

struct CapabilityCase : PlanCase {
  Strings ids;
};

class CapabilitiesOfPlan : public testing::TestWithParam<CapabilityCase> {};

TEST_P(CapabilitiesOfPlan, followRouteAndTask) {
  EXPECT_EQ(capabilityIDs(GetParam().plan()), GetParam().ids);
}

Plan withKind(Plan plan, FileCategory kind) {
  plan.fileKind = kind;
  return plan;
}

// A plan the router was unsure of ("passwords" → clipboard at 0.43).
Plan unsure(Route route, double confidence, Strings keywords, std::string rawQuery) {
  Plan plan = planOf(route);
  plan.confidence = confidence;
  plan.keywords = std::move(keywords);
  plan.rawQuery = std::move(rawQuery);
  return plan;
}

INSTANTIATE_TEST_SUITE_P(
    MivoraPlanBridge, CapabilitiesOfPlan,
    testing::Values(
        CapabilityCase{{"BareKeywordFilesAskTheBroadSet", [] { return planOf(Route::files); }},
                       kAnyRoute},
        CapabilityCase{
            {"FilesOfAKind", [] { return withKind(planOf(Route::files), FileCategory::pdf); }},
            {"file_search"}},
        CapabilityCase{{"NewestFiles",
                        [] {
                          Plan plan = planOf(Route::files);
                          plan.ordering = Plan::Ordering::newest;
                          return plan;
                        }},
                       {"file_search"}},
        CapabilityCase{{"OpeningFiles", [] { return planOf(Route::files, Task::open); }},
                       {"file_search"}},
        CapabilityCase{{"Folders", [] { return planOf(Route::folders); }}, {"file_search"}},
        CapabilityCase{{"Projects", [] { return planOf(Route::projects); }}, {"file_search"}},
        CapabilityCase{{"Apps", [] { return planOf(Route::apps); }}, {"app_launcher"}},
        CapabilityCase{{"Code", [] { return planOf(Route::code); }},
                       {"code_search", "file_search"}},
        CapabilityCase{{"Windows", [] { return planOf(Route::windows); }},
                       {"window_search", "browser_tab", "app_launcher"}},
        CapabilityCase{{"Activity", [] { return planOf(Route::activity); }}, {"contextual_mivora"}},
        CapabilityCase{{"Clipboard", [] { return planOf(Route::clipboard); }}, {"clipboard"}},
        CapabilityCase{{"Mail", [] { return planOf(Route::mail); }},
                       {"file_search", "window_search"}},
        CapabilityCase{{"System", [] { return planOf(Route::system, Task::system); }},
                       {"system_action"}},
        CapabilityCase{{"Calendar", [] { return planOf(Route::calendar); }}, {"calendar_events"}},
        CapabilityCase{{"Terminal", [] { return planOf(Route::terminal); }}, {"terminal_history"}},
        CapabilityCase{{"TerminalWithCodeBeside",
                        [] {
                          Plan plan = planOf(Route::terminal);
                          plan.alternative = Route::code;
                          return plan;
                        }},
                       {"terminal_history", "code_search"}},
        CapabilityCase{{"Any", [] { return planOf(Route::any); }}, kAnyRoute},
        CapabilityCase{{"OpenWithAnApp", [] { return planOf(Route::apps, Task::openWith); }},
                       {"open_with", "app_launcher"}},
        CapabilityCase{{"OpenWithFiles", [] { return planOf(Route::files, Task::openWith); }},
                       {"open_with", "file_search"}},
        CapabilityCase{{"OpenWithAnyRoute", [] { return planOf(Route::any, Task::openWith); }},
                       {"open_with", "file_search", "app_launcher", "window_search", "clipboard",
                        "system_action", "calendar_events"}},
        CapabilityCase{{"OpenWithFoldersStaysFileSearch",
                        [] { return planOf(Route::folders, Task::openWith); }},
                       {"file_search"}},
        CapabilityCase{{"OpenWithProjectsStaysFileSearch",
                        [] { return planOf(Route::projects, Task::openWith); }},
                       {"file_search"}},
        CapabilityCase{{"UnsureRouteWithKeywordsAlsoAsksFileSearch",
                        [] { return unsure(Route::clipboard, 0.43, {"passwords"}, "passwords"); }},
                       {"clipboard", "file_search"}},
        CapabilityCase{{"UnsureRouteAsksFileSearchOnce",
                        [] { return unsure(Route::code, 0.45, {"parser"}, "parser"); }},
                       {"code_search", "file_search"}},
        CapabilityCase{{"UnsureSystemRouteAsksNoFileSearch",
                        [] {
                          return unsure(Route::system, 0.45, {"restart", "computer"},
                                        "restart the computer");
                        }},
                       {"system_action"}},
        CapabilityCase{{"RouteAtHalfConfidenceKeepsItsSources",
                        [] { return unsure(Route::clipboard, 0.5, {"passwords"}, "passwords"); }},
                       {"clipboard"}},
        CapabilityCase{{"UnsureRouteWithoutKeywordsKeepsItsSources",
                        [] { return unsure(Route::calendar, 0.3, {}, "tomorrow"); }},
                       {"calendar_events"}},
        CapabilityCase{{"UnsureRouteUnderAnAtFilterKeepsItsSources",
                        [] {
                          return unsure(Route::clipboard, 0.3, {"passwords"},
                                        "@clipboard passwords");
                        }},
                       {"clipboard"}}),
    rowName);

TEST(MivoraPlanBridge, onlyAPlainFilesFindByWordsIsABareKeywordSearch) {
  Plan plan = planOf(Route::files);
  plan.keywords = {"budget", "2024"};
  plan.confidence = 0.2;
  plan.relation = Plan::Relation::after;
  EXPECT_TRUE(isBareKeywordSearch(plan)) << "keywords and other fields do not matter";

  const std::vector<std::pair<const char*, std::function<void(Plan&)>>> narrowing = {
      {"route", [](Plan& p) { p.route = Route::any; }},
      {"task", [](Plan& p) { p.task = Task::reveal; }},
      {"file kind", [](Plan& p) { p.fileKind = FileCategory::image; }},
      {"folder", [](Plan& p) { p.folder = "Documents"; }},
      {"time range", [](Plan& p) { p.timeRange = kYesterday; }},
      {"source app", [](Plan& p) { p.sourceApp = "Slack"; }},
      {"target app", [](Plan& p) { p.targetApp = "Writer"; }},
      {"ordering", [](Plan& p) { p.ordering = Plan::Ordering::newest; }},
  };
  for (const auto& [what, change] : narrowing) {
    Plan narrowed = plan;
    change(narrowed);
    EXPECT_FALSE(isBareKeywordSearch(narrowed)) << what;
  }
}

struct ResourceCase : PlanCase {
  std::optional<ResourceType> type;
};

class ResourceOfPlan : public testing::TestWithParam<ResourceCase> {};

TEST_P(ResourceOfPlan, followsRouteAndKind) {
  EXPECT_EQ(resourceType(GetParam().plan()), GetParam().type);
}

Plan activityFor(Plan::ActivityResource resource, std::optional<FileCategory> kind = std::nullopt) {
  Plan plan = planOf(Route::activity);
  plan.activityResource = resource;
  plan.fileKind = kind;
  return plan;
}

Plan withFolder(Plan plan, std::string folder) {
  plan.folder = std::move(folder);
  return plan;
}

INSTANTIATE_TEST_SUITE_P(
    MivoraPlanBridge, ResourceOfPlan,
    testing::Values(
        ResourceCase{{"BareKeywordSearchHasNone", [] { return planOf(Route::files); }},
                     std::nullopt},
        ResourceCase{
            {"FilesOfAKind", [] { return withKind(planOf(Route::files), FileCategory::pdf); }},
            ResourceType::file(FileCategory::pdf)},
        ResourceCase{{"FilesInAFolder", [] { return withFolder(planOf(Route::files), "Desktop"); }},
                     ResourceType::file()},
        ResourceCase{{"Folders", [] { return planOf(Route::folders); }},
                     ResourceType::file(FileCategory::folder)},
        ResourceCase{{"Projects", [] { return planOf(Route::projects); }},
                     ResourceType::file(FileCategory::project)},
        ResourceCase{{"Apps", [] { return planOf(Route::apps); }}, ResourceType::application()},
        ResourceCase{{"Code", [] { return planOf(Route::code); }},
                     ResourceType::file(FileCategory::code)},
        ResourceCase{{"Windows", [] { return planOf(Route::windows); }}, ResourceType::window()},
        ResourceCase{{"WebActivity", [] { return activityFor(Plan::ActivityResource::web); }},
                     ResourceType::window()},
        ResourceCase{{"AppActivity", [] { return activityFor(Plan::ActivityResource::apps); }},
                     ResourceType::application()},
        ResourceCase{
            {"ClipboardActivity", [] { return activityFor(Plan::ActivityResource::clipboard); }},
            ResourceType::clipboard()},
        ResourceCase{{"AnyActivity", [] { return activityFor(Plan::ActivityResource::anything); }},
                     ResourceType::file()},
        ResourceCase{
            {"FileActivityOfAKind",
             [] { return activityFor(Plan::ActivityResource::files, FileCategory::image); }},
            ResourceType::file(FileCategory::image)},
        ResourceCase{{"Clipboard", [] { return planOf(Route::clipboard); }},
                     ResourceType::clipboard()},
        ResourceCase{{"MailWithoutKind", [] { return planOf(Route::mail); }}, std::nullopt},
        ResourceCase{
            {"MailOfAKind", [] { return withKind(planOf(Route::mail), FileCategory::pdf); }},
            ResourceType::file(FileCategory::pdf)},
        ResourceCase{{"AnyWithoutKind", [] { return planOf(Route::any); }}, std::nullopt},
        ResourceCase{
            {"AnyOfAKind", [] { return withKind(planOf(Route::any), FileCategory::video); }},
            ResourceType::file(FileCategory::video)},
        ResourceCase{{"SystemWithoutFolder", [] { return planOf(Route::system, Task::system); }},
                     std::nullopt},
        ResourceCase{{"SystemOnAFolder",
                      [] { return withFolder(planOf(Route::system, Task::system), "Downloads"); }},
                     ResourceType::file()},
        ResourceCase{{"CalendarOfAKind",
                      [] { return withKind(planOf(Route::calendar), FileCategory::pdf); }},
                     std::nullopt},
        ResourceCase{{"Terminal", [] { return planOf(Route::terminal); }}, std::nullopt}),
    rowName);

TEST(MivoraPlanBridge, searchIntentCarriesThePlanWithoutAnObjectType) {
  Plan plan = planOf(Route::files, Task::openWith);
  plan.fileKind = FileCategory::screenshot;
  plan.timeRange = kYesterday;
  plan.sourceApp = "Slack";
  plan.targetApp = "GIMP";
  plan.folder = "Desktop";
  plan.keywords = {"Q3", "Überblick"};
  plan.rawQuery = "open the Q3 Überblick screenshot from Slack in GIMP";
  plan.confidence = 0.72;
  plan.ordering = Plan::Ordering::newest;

  const SearchIntent intent = searchIntent(plan);
  EXPECT_EQ(intent.objectType, std::nullopt) << "not derived from the screenshot resource";
  EXPECT_EQ(intent.resourceType, ResourceType::file(FileCategory::screenshot));
  EXPECT_EQ(intent.timeRange, kYesterday);
  EXPECT_EQ(intent.sourceApplication, "Slack");
  EXPECT_EQ(intent.openWithAppHint, "GIMP");
  EXPECT_EQ(intent.folderHint, "Desktop");
  EXPECT_EQ(intent.keywords, (Strings{"q3", "überblick"}));
  EXPECT_EQ(intent.rawQuery, plan.rawQuery);
  EXPECT_EQ(intent.confidence, 0.72);
  EXPECT_EQ(intent.action, SearchAction::open);
  EXPECT_TRUE(intent.newestFirst);
  EXPECT_EQ(intent.explicitFileType, std::nullopt);
  EXPECT_EQ(intent.semanticText, std::nullopt);
  EXPECT_FALSE(searchIntent(planOf(Route::files)).newestFirst);
}

TEST(MivoraPlanBridge, aNamedFormatNarrowsBothIntentsOnlyWhereTheyFilterByItsKind) {
  const Strings word = {"docx", "odt"};
  Plan files = withKind(planOf(Route::files), FileCategory::document);
  files.fileExtensions = word;
  EXPECT_EQ(searchIntent(files).fileExtensions, word);
  EXPECT_EQ(mivoraQueryPlan(files).searchIntent(files.rawQuery).fileExtensions, word)
      << "what file search is asked with";

  Plan code = files;
  code.route = Route::code;
  EXPECT_TRUE(searchIntent(code).fileExtensions.empty()) << "code filters by its own kind";
  EXPECT_TRUE(mivoraQueryPlan(code).constraints.fileExtensions.empty());
}

struct TaskCase {
  const char* name;
  Task task;
  std::optional<std::string> folder;
  SearchAction action;
  Operation operation;
};

class TaskOfPlan : public testing::TestWithParam<TaskCase> {};

TEST_P(TaskOfPlan, givesTheIntentActionAndThePlanOperation) {
  Plan plan = planOf(Route::system, GetParam().task);
  plan.folder = GetParam().folder;
  EXPECT_EQ(searchIntent(plan).action, GetParam().action);
  EXPECT_EQ(mivoraQueryPlan(plan).operation, GetParam().operation);
}

INSTANTIATE_TEST_SUITE_P(
    MivoraPlanBridge, TaskOfPlan,
    testing::Values(
        TaskCase{"Find", Task::find, std::nullopt, SearchAction::open, Operation::retrieve},
        TaskCase{"Open", Task::open, std::nullopt, SearchAction::open, Operation::open},
        TaskCase{"OpenWith", Task::openWith, std::nullopt, SearchAction::open, Operation::open},
        TaskCase{"Reveal", Task::reveal, std::nullopt, SearchAction::showInFinder,
                 Operation::reveal},
        TaskCase{"SwitchTo", Task::switchTo, std::nullopt, SearchAction::switchFocus,
                 Operation::switchFocus},
        TaskCase{"Copy", Task::copy, std::nullopt, SearchAction::copyToClipboard, Operation::copy},
        TaskCase{"Mivora", Task::mivora, std::nullopt, SearchAction::open, Operation::retrieve},
        TaskCase{"System", Task::system, std::nullopt, SearchAction::open, Operation::retrieve},
        TaskCase{"SystemOnDownloadsPurges", Task::system, "Downloads", SearchAction::purgeDownloads,
                 Operation::destructiveAction},
        TaskCase{"SystemOnLowerCaseDownloadsDoesNot", Task::system, "downloads", SearchAction::open,
                 Operation::retrieve},
        TaskCase{"OpenDownloadsIsNoPurge", Task::open, "Downloads", SearchAction::open,
                 Operation::open}),
    rowName);

TEST(MivoraPlanBridge, purgingDownloadsAsksTheSystemActionForAnyFile) {
  const Plan plan = withFolder(planOf(Route::system, Task::system), "Downloads");
  EXPECT_EQ(capabilityIDs(plan), Strings{"system_action"});
  const MivoraQueryPlan queryPlan = mivoraQueryPlan(plan);
  EXPECT_EQ(queryPlan.operation, Operation::destructiveAction);
  EXPECT_EQ(queryPlan.constraints.resourceType, ResourceType::file());
  EXPECT_EQ(queryPlan.constraints.folder, "Downloads");
  EXPECT_EQ(searchIntent(plan).action, SearchAction::purgeDownloads);
}

TEST(MivoraPlanBridge, queryPlanKeepsFirstTermsAsTypedAndThePlanConstraints) {
  Plan plan = planOf(Route::files, Task::openWith);
  plan.keywords = {"Report", "", "report", "Report"};
  plan.sourceApp = "Mail";
  plan.targetApp = "Writer";
  plan.timeRange = kYesterday;
  plan.folder = "Documents";
  plan.relation = Plan::Relation::around;
  plan.confidence = 0.3;

  const MivoraQueryPlan queryPlan = mivoraQueryPlan(plan);
  EXPECT_EQ(queryPlan.capabilityIDs, (Strings{"open_with", "file_search"}));
  EXPECT_EQ(queryPlan.terms, (Strings{"Report", "report"}));
  EXPECT_EQ(queryPlan.subjectTerms, queryPlan.terms);
  EXPECT_TRUE(queryPlan.anchorTerms.empty());
  EXPECT_EQ(queryPlan.constraints,
            (MivoraQueryPlan::Constraints{
                .resourceType = ResourceType::file(),
                .application = "Mail",
                .timeRange = kYesterday,
                .folder = "Documents",
                .openWithApplication = "Writer",
                .temporalRelation = MivoraQueryPlan::TemporalRelation::around,
                .activity = std::nullopt,
            }));
  EXPECT_EQ(queryPlan.confidence, 1.0) << "whatever the plan's own confidence";
  EXPECT_TRUE(queryPlan.requiresLocalEvidence);
  EXPECT_EQ(queryPlan.cardinality, MivoraQueryPlan::Cardinality::few);
  EXPECT_EQ(queryPlan.ordering, MivoraQueryPlan::Ordering::relevance);
  EXPECT_EQ(queryPlan.evidenceRequirement, MivoraQueryPlan::EvidenceRequirement::anyLocalEvidence);
  EXPECT_EQ(queryPlan.minimumEvidenceStrength, std::nullopt);
}

TEST(MivoraPlanBridge, activityQueryPlanWantsObservedEvidence) {
  const MivoraQueryPlan queryPlan = mivoraQueryPlan(planOf(Route::activity));
  EXPECT_EQ(queryPlan.evidenceRequirement, MivoraQueryPlan::EvidenceRequirement::directObservation);
  EXPECT_EQ(queryPlan.minimumEvidenceStrength, EvidenceStrength::inferredTimestamp);
  EXPECT_EQ(queryPlan.constraints.temporalRelation, std::nullopt);
}

struct RecentCase : PlanCase {
  std::optional<RecentItemQuery> query;
};

class RecentItemsOfPlan : public testing::TestWithParam<RecentCase> {};

TEST_P(RecentItemsOfPlan, areAskedOnlyForRecentUseOfItems) {
  EXPECT_EQ(recentItemQuery(GetParam().plan()), GetParam().query);
}

Plan recentUse(Route route, std::optional<FileCategory> kind = std::nullopt) {
  Plan plan = planOf(route);
  plan.asksForRecentUse = true;
  plan.fileKind = kind;
  return plan;
}

INSTANTIATE_TEST_SUITE_P(
    MivoraPlanBridge, RecentItemsOfPlan,
    testing::Values(
        RecentCase{{"FilesWithoutKindAreDocuments", [] { return recentUse(Route::files); }},
                   RecentItemQuery{FileCategory::document, std::nullopt}},
        RecentCase{{"FoldersWithoutKind", [] { return recentUse(Route::folders); }},
                   RecentItemQuery{FileCategory::folder, std::nullopt}},
        RecentCase{{"ProjectsOfTheTargetApp",
                    [] {
                      Plan plan = recentUse(Route::projects);
                      plan.sourceApp = "Slack";
                      plan.targetApp = "VSCodium";
                      return plan;
                    }},
                   RecentItemQuery{FileCategory::project, "VSCodium"}},
        RecentCase{{"FilesOfAKindFromTheSourceApp",
                    [] {
                      Plan plan = recentUse(Route::files, FileCategory::pdf);
                      plan.sourceApp = "Okular";
                      return plan;
                    }},
                   RecentItemQuery{FileCategory::pdf, "Okular"}},
        RecentCase{
            {"ActivityOfAKind", [] { return recentUse(Route::activity, FileCategory::image); }},
            RecentItemQuery{FileCategory::image, std::nullopt}},
        RecentCase{{"ActivityWithoutKindIsNone", [] { return recentUse(Route::activity); }},
                   std::nullopt},
        RecentCase{{"AppsAreNone", [] { return recentUse(Route::apps); }}, std::nullopt},
        RecentCase{{"NoRecentUseIsNone", [] { return planOf(Route::files); }}, std::nullopt}),
    rowName);

TEST(MivoraPlanBridge, webSearchTermsSwapContentWordsForSitesAndDropWebWords) {
  EXPECT_EQ(webSearchTerms({"Video", "online", "video"}, webLexicon()),
            (Strings{"youtube.com", "vimeo.com"}));
  EXPECT_EQ(webSearchTerms({"Rust", "CODE", "site", "rust", "github.com"}, webLexicon()),
            (Strings{"rust", "github.com"}))
      << "a host from a content word and the same host typed count once";
  EXPECT_TRUE(webSearchTerms({}, webLexicon()).empty());
}

// Contextual requests.

Plan activity() {
  Plan plan = planOf(Route::activity, Task::mivora);
  plan.rawQuery = "what was I working on";
  return plan;
}

TEST(ContextualRequest, isMadeOnlyForActivityQuestions) {
  for (const Route route : allCases<Route>()) {
    if (route == Route::activity) continue;
    EXPECT_EQ(contextualMivora(planOf(route), webLexicon()), std::nullopt) << toString(route);
  }
  const auto request = contextualMivora(activity(), webLexicon());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, ContextualMivora::Kind::work);
  EXPECT_EQ(request->relation, ContextualMivora::Relation::during);
  EXPECT_EQ(request->notice, "Checking recorded local activity");
  EXPECT_FALSE(request->isWebsite);
  EXPECT_EQ(request->requestedLimit, std::nullopt);
}

TEST(ContextualRequest, webQuestionSearchesSitesWithTheAskedLimit) {
  Plan plan = activity();
  plan.activityResource = Plan::ActivityResource::web;
  plan.quantity = 5;
  plan.keywords = {"Video", "online", "cats"};
  plan.targetApp = "Firefox";
  plan.wantsTabs = true;

  const auto request = contextualMivora(plan, webLexicon());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, ContextualMivora::Kind::browser);
  EXPECT_EQ(request->notice, "Checking recorded browser visits");
  EXPECT_TRUE(request->isWebsite);
  EXPECT_TRUE(request->wantsTabs);
  EXPECT_EQ(request->requestedLimit, 5);
  EXPECT_EQ(request->intent.action, SearchAction::switchFocus);
  EXPECT_EQ(request->intent.keywords, (Strings{"youtube.com", "vimeo.com", "cats"}));
  EXPECT_EQ(request->intent.openWithAppHint, std::nullopt);
  EXPECT_EQ(request->intent.resourceType, ResourceType::window());

  plan.activityResource = Plan::ActivityResource::files;
  EXPECT_EQ(contextualMivora(plan, webLexicon())->requestedLimit, std::nullopt)
      << "only web questions carry a limit";
}

TEST(ContextualRequest, anchorWordsBecomeContextTermsAndAreDroppedBeforeAndAfter) {
  Plan plan = activity();
  plan.anchorTerms = {"Standup", "standup", "Budget"};
  for (const auto relation : allCases<Plan::Relation>()) {
    plan.relation = relation;
    const auto request = contextualMivora(plan, webLexicon());
    ASSERT_TRUE(request);
    const std::set<std::string> words = {"budget", "standup"};
    EXPECT_EQ(request->kind, ContextualMivora::Kind::context);
    EXPECT_EQ(request->contextTerms, words);
    EXPECT_EQ(toString(request->relation), toString(relation));
    const bool pointsAway = relation == Plan::Relation::before || relation == Plan::Relation::after;
    EXPECT_EQ(request->anchorTerms, pointsAway ? std::set<std::string>{} : words)
        << toString(relation);
  }
}

TEST(ContextualRequest, contextAppsAnchorByTheirNamePiecesAndFilterNoSource) {
  Plan plan = activity();
  plan.contextApps = {"Visual-Editor 2", "Slack"};
  plan.sourceApp = "Slack";
  plan.anchorTerms = {"review"};
  const auto request = contextualMivora(plan, webLexicon());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, ContextualMivora::Kind::apps);
  EXPECT_EQ(request->contextTerms, (std::set<std::string>{"visual", "editor", "2", "slack"}));
  EXPECT_EQ(request->anchorTerms, (std::set<std::string>{"review"}));
  EXPECT_EQ(request->intent.sourceApplication, std::nullopt);
}

TEST(ContextualRequest, eventsAndClockTimesAnchorAMeeting) {
  Plan atTen = activity();
  atTen.anchorHour = 10;
  atTen.anchorMinute = 30;
  const auto clock = contextualMivora(atTen, webLexicon());
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->kind, ContextualMivora::Kind::meeting);
  EXPECT_EQ(clock->meetingHour, 10);
  EXPECT_EQ(clock->meetingMinute, 30);
  EXPECT_TRUE(clock->contextTerms.empty());

  Plan event = activity();
  event.anchorHasEvent = true;
  event.activityResource = Plan::ActivityResource::web;
  EXPECT_EQ(contextualMivora(event, webLexicon())->kind, ContextualMivora::Kind::meeting)
      << "an event anchors even a web question";
}

TEST(ContextualRequest, theWordsNamingTheEventAreTheTitleWordsItMustHold) {
  Plan retro = activity();
  retro.anchorHasEvent = true;
  retro.anchorEventTerms = {"Retro"};
  const auto request = contextualMivora(retro, webLexicon());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, ContextualMivora::Kind::meeting);
  EXPECT_EQ(request->contextTerms, std::set<std::string>{"retro"});

  Plan anyMeeting = activity();
  anyMeeting.anchorHasEvent = true;
  EXPECT_TRUE(contextualMivora(anyMeeting, webLexicon())->contextTerms.empty());
}

TEST(ContextualRequest, noticeNamesTheTimeRangeAndDownloadsAreFlagged) {
  Plan plan = activity();
  plan.timeRange = kYesterday;
  plan.folder = "Downloads";
  plan.rawQuery = "what did I download yesterday";
  const auto request = contextualMivora(plan, webLexicon());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->notice, "Checking recorded local activity · " +
                                 IntentDescription::timeLabel(kYesterday, plan.rawQuery));
  EXPECT_TRUE(request->isDownload);
  EXPECT_EQ(request->intent.timeRange, kYesterday);

  plan.folder = "downloads";
  EXPECT_FALSE(contextualMivora(plan, webLexicon())->isDownload);
}

TEST(MivoraPlanBridge, codeAndMailRoutesHaveACodeOrMailPlan) {
  Plan code = planOf(Route::code);
  code.rawQuery = "where is parseInvoice called in python";
  const auto codePlan = codeOrMailPlan(code, {});
  ASSERT_TRUE(codePlan);
  EXPECT_EQ(codePlan->source, QueryPlan::Source::code);
  EXPECT_EQ(codePlan->language, "python");

  Plan mail = planOf(Route::mail);
  mail.rawQuery = "emails from anna schmidt about the lease";
  const auto mailPlan = codeOrMailPlan(mail, {"Anna Schmidt"});
  ASSERT_TRUE(mailPlan);
  EXPECT_EQ(mailPlan->source, QueryPlan::Source::mail);
  EXPECT_EQ(mailPlan->people, Strings{"Anna Schmidt"});

  // A first name alone is a correspondent when the front door recognised it as one.
  mail.rawQuery = "the pdf anna sent last week";
  mail.entities = {{.kind = Plan::Entity::Kind::person, .span = "anna", .name = "anna schmidt"}};
  EXPECT_EQ(codeOrMailPlan(mail, {"Anna Schmidt"})->people, Strings{"Anna Schmidt"});
  mail.entities.clear();
  EXPECT_EQ(codeOrMailPlan(mail, {"Anna Schmidt"})->people, Strings{});

  for (const Route route : {Route::apps, Route::activity, Route::windows}) {
    Plan other = planOf(route);
    other.rawQuery = mail.rawQuery;
    EXPECT_EQ(codeOrMailPlan(other, {"Anna Schmidt"}), std::nullopt) << toString(route);
  }
}

TEST(MivoraPlanBridge, aKnownCorrespondentWithAMailedKindOrASendingWordAsksMailBesideFiles) {
  using Wants = QueryPlan::Wants;
  const Strings known = {"Ben Okafor", "Anna Schmidt", "Anna Berg"};
  struct Row {
    const char* query;
    std::optional<Strings> people;  // none: mail is not asked
    Wants wants = Wants::any;
  };
  const std::vector<Row> rows = {
      {"invoice from ben last week", Strings{"Ben Okafor"}, Wants::attachment},
      {"the contract Ben mailed me last month", Strings{"Ben Okafor"}, Wants::attachment},
      {"the pdf anna schmidt sent", Strings{"Anna Schmidt"}, Wants::pdf},
      {"photos ben emailed", Strings{"Ben Okafor"}, Wants::image},
      {"notes from ben", Strings{"Ben Okafor"}, Wants::any},
      {"the pdf anna sent", Strings{"anna"}, Wants::pdf},  // two known Annas
      {"ben notes", std::nullopt},                      // neither a kind nor a sending word
      {"invoice from paris", std::nullopt},             // nobody known
      {"report from yesterday", std::nullopt},
  };
  for (const Route route : {Route::files, Route::any}) {
    for (const Row& row : rows) {
      Plan plan = planOf(route);
      plan.rawQuery = row.query;
      const auto mail = codeOrMailPlan(plan, known);
      SCOPED_TRACE(std::string(row.query) + " / " + std::string(toString(route)));
      ASSERT_EQ(mail.has_value(), row.people.has_value());
      if (!mail) continue;
      EXPECT_EQ(mail->source, QueryPlan::Source::mail);
      EXPECT_EQ(mail->people, *row.people);
      EXPECT_EQ(mail->wants, row.wants);
    }
  }
}

}  // namespace
}  // namespace mivora
