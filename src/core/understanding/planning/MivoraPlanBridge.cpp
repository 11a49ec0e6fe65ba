#include "core/understanding/planning/MivoraPlanBridge.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_set>

#include "core/model/StandardFolders.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/AtFilter.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/planning/IntentDescription.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora {
namespace {

using Route = MivoraPlan::Route;
using Task = MivoraPlan::Task;
using ActivityResource = MivoraPlan::ActivityResource;

constexpr std::string_view kFileSearch = "file_search";
constexpr std::string_view kAppLauncher = "app_launcher";
constexpr std::string_view kWindowSearch = "window_search";
constexpr std::string_view kBrowserTab = "browser_tab";
constexpr std::string_view kCodeSearch = "code_search";
constexpr std::string_view kContextual = "contextual_mivora";
constexpr std::string_view kClipboard = "clipboard";
constexpr std::string_view kSystemAction = "system_action";
constexpr std::string_view kCalendarEvents = "calendar_events";
constexpr std::string_view kTerminalHistory = "terminal_history";
constexpr std::string_view kOpenWith = "open_with";

// The broad set of sources for a request that names no kind of thing.
constexpr std::array kAnyRouteCapabilities = {kFileSearch, kAppLauncher,  kWindowSearch,
                                              kClipboard,  kSystemAction, kCalendarEvents};

constexpr std::string_view kBrowserVisitsNotice = "Checking recorded browser visits";
constexpr std::string_view kLocalActivityNotice = "Checking recorded local activity";
constexpr std::string_view kNoticeSeparator = " · ";

bool namesDownloads(const MivoraPlan& plan) { return plan.folder == kDownloadsFolder; }

bool asksFileSearch(const std::vector<std::string>& ids) {
  return std::ranges::find(ids, kFileSearch) != ids.end();
}

// What a task does with a file hit; the others (switching, copying, recalling, system
// actions) mean nothing for a file.
bool isFileTask(Task task) {
  return task == Task::find || task == Task::open || task == Task::openWith ||
         task == Task::reveal;
}

// The kind file search filters by: none unless the resource is a file of a kind.
std::optional<FileCategory> fileKindFilter(const std::optional<ResourceType>& resource) {
  if (!resource || resource->kind != ResourceType::Kind::file) return std::nullopt;
  return resource->fileCategory;
}

// The format's extensions, where the request filters by the kind they narrow.
std::vector<std::string> fileExtensionsFilter(const MivoraPlan& plan) {
  if (!plan.fileKind || fileKindFilter(resourceType(plan)) != plan.fileKind) return {};
  return plan.fileExtensions;
}

std::vector<std::string> textsOf(std::span<const std::string_view> ids) {
  return {ids.begin(), ids.end()};
}

std::vector<std::string> routeCapabilities(const MivoraPlan& plan) {
  switch (plan.route) {
    case Route::files:
      if (isBareKeywordSearch(plan)) return textsOf(kAnyRouteCapabilities);
      return textsOf(std::array{kFileSearch});
    case Route::folders:
    case Route::projects: return textsOf(std::array{kFileSearch});
    case Route::apps: return textsOf(std::array{kAppLauncher});
    case Route::code: return textsOf(std::array{kCodeSearch, kFileSearch});
    case Route::windows: return textsOf(std::array{kWindowSearch, kBrowserTab, kAppLauncher});
    case Route::activity: return textsOf(std::array{kContextual});
    case Route::clipboard: return textsOf(std::array{kClipboard});
    case Route::mail: return textsOf(std::array{kFileSearch, kWindowSearch});
    case Route::system: return textsOf(std::array{kSystemAction});
    case Route::calendar: return textsOf(std::array{kCalendarEvents});
    case Route::terminal:
      // A command's name that is also a name in code ("mysql_upgrade"): both are asked.
      if (plan.alternative == Route::code) return textsOf(std::array{kTerminalHistory, kCodeSearch});
      return textsOf(std::array{kTerminalHistory});
    case Route::any: return textsOf(kAnyRouteCapabilities);
  }
  return {};
}

std::optional<ResourceType> activityResourceType(const MivoraPlan& plan) {
  switch (plan.activityResource) {
    case ActivityResource::web: return ResourceType::window();
    case ActivityResource::apps: return ResourceType::application();
    case ActivityResource::clipboard: return ResourceType::clipboard();
    case ActivityResource::anything:
    case ActivityResource::files: return ResourceType::file(plan.fileKind);
  }
  return std::nullopt;
}

SearchAction actionFor(const MivoraPlan& plan) {
  switch (plan.task) {
    case Task::reveal: return SearchAction::showInFinder;
    case Task::switchTo: return SearchAction::switchFocus;
    case Task::copy: return SearchAction::copyToClipboard;
    case Task::system:
      return namesDownloads(plan) ? SearchAction::purgeDownloads : SearchAction::open;
    case Task::find:
    case Task::open:
    case Task::openWith:
    case Task::mivora: return SearchAction::open;
  }
  return SearchAction::open;
}

MivoraQueryPlan::Operation operationFor(const MivoraPlan& plan) {
  using Operation = MivoraQueryPlan::Operation;
  switch (plan.task) {
    case Task::open:
    case Task::openWith: return Operation::open;
    case Task::reveal: return Operation::reveal;
    case Task::switchTo: return Operation::switchFocus;
    case Task::copy: return Operation::copy;
    case Task::system:
      return namesDownloads(plan) ? Operation::destructiveAction : Operation::retrieve;
    case Task::find:
    case Task::mivora: return Operation::retrieve;
  }
  return Operation::retrieve;
}

// The relations of both plan types carry the same case names.
template <typename To, typename From>
To sameNamed(From relation) {
  return *enumFromString<To>(toString(relation));
}

std::vector<std::string> lowercasedAll(const std::vector<std::string>& texts) {
  std::vector<std::string> lowered;
  lowered.reserve(texts.size());
  for (const auto& value : texts) lowered.push_back(text::lowercased(value));
  return lowered;
}

std::set<std::string> contextAppPieces(const std::vector<std::string>& apps) {
  std::set<std::string> pieces;
  for (const auto& app : apps) {
    for (auto& piece : QueryAnalyzer::searchPieces(app)) pieces.insert(std::move(piece));
  }
  return pieces;
}

SearchIntent contextualIntent(const MivoraPlan& plan, const QueryLexicon& lexicon) {
  SearchIntent intent = searchIntent(plan);
  intent.openWithAppHint.reset();
  if (plan.activityResource == ActivityResource::web) {
    intent.action = SearchAction::switchFocus;
    intent.keywords = webSearchTerms(plan.keywords, lexicon);
  }
  // The named applications anchor the question; they do not filter the results.
  if (!plan.contextApps.empty()) intent.sourceApplication.reset();
  return intent;
}

// Sets the kind and the context terms: named applications, then anchor words, then an event
// (with the words naming it) or a clock time, then web or plain work.
void chooseKind(ContextualMivora& request, const MivoraPlan& plan,
                const std::set<std::string>& anchorSet) {
  using Kind = ContextualMivora::Kind;
  if (!plan.contextApps.empty()) {
    request.kind = Kind::apps;
    request.contextTerms = contextAppPieces(plan.contextApps);
  } else if (!anchorSet.empty()) {
    request.kind = Kind::context;
    request.contextTerms = anchorSet;
  } else if (plan.anchorHasEvent || plan.anchorHour) {
    request.kind = Kind::meeting;
    // "during the retro": only an event whose title says "retro" anchors the question.
    const std::vector<std::string> titleWords = lowercasedAll(plan.anchorEventTerms);
    request.contextTerms = std::set<std::string>(titleWords.begin(), titleWords.end());
  } else {
    request.kind = plan.activityResource == ActivityResource::web ? Kind::browser : Kind::work;
  }
}

std::string contextualNotice(const MivoraPlan& plan) {
  std::string notice(plan.activityResource == ActivityResource::web ? kBrowserVisitsNotice
                                                                    : kLocalActivityNotice);
  if (plan.timeRange) {
    notice += kNoticeSeparator;
    notice += IntentDescription::timeLabel(*plan.timeRange, plan.rawQuery);
  }
  return notice;
}

}  // namespace

bool isBareKeywordSearch(const MivoraPlan& plan) {
  return plan.route == Route::files && plan.task == Task::find && !plan.fileKind && !plan.folder &&
         !plan.timeRange && !plan.sourceApp && !plan.targetApp &&
         plan.ordering == MivoraPlan::Ordering::relevance;
}

bool mayFallBackToFiles(const MivoraPlan& plan) {
  const bool hasKeyword = std::ranges::any_of(
      plan.keywords, [](const std::string& keyword) { return !keyword.empty(); });
  return hasKeyword && !AtFilter::extract(plan.rawQuery) && plan.route != Route::system;
}

std::vector<std::string> capabilityIDs(const MivoraPlan& plan) {
  std::vector<std::string> ids = routeCapabilities(plan);
  if (plan.confidence < kSureRouteConfidence && !asksFileSearch(ids) && mayFallBackToFiles(plan)) {
    ids.emplace_back(kFileSearch);
  }
  if (plan.task == Task::openWith && plan.route != Route::folders &&
      plan.route != Route::projects) {
    ids.insert(ids.begin(), std::string(kOpenWith));
  }
  return ids;
}

std::optional<ResourceType> resourceType(const MivoraPlan& plan) {
  if (isBareKeywordSearch(plan)) return std::nullopt;
  switch (plan.route) {
    case Route::files: return ResourceType::file(plan.fileKind);
    case Route::folders: return ResourceType::file(FileCategory::folder);
    case Route::projects: return ResourceType::file(FileCategory::project);
    case Route::apps: return ResourceType::application();
    case Route::code: return ResourceType::file(FileCategory::code);
    case Route::windows: return ResourceType::window();
    case Route::activity: return activityResourceType(plan);
    case Route::clipboard: return ResourceType::clipboard();
    case Route::mail:
    case Route::any:
      if (!plan.fileKind) return std::nullopt;
      return ResourceType::file(plan.fileKind);
    case Route::system:
      if (!plan.folder) return std::nullopt;
      return ResourceType::file();
    case Route::calendar:
    case Route::terminal: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<MivoraPlan> filesFallback(const MivoraPlan& plan) {
  if (!mayFallBackToFiles(plan)) return std::nullopt;
  MivoraPlan files = plan;
  files.route = Route::files;
  if (!isFileTask(plan.task)) files.task = Task::find;
  const bool searchedAlike = asksFileSearch(capabilityIDs(plan)) &&
                             fileKindFilter(resourceType(plan)) == fileKindFilter(resourceType(files));
  if (searchedAlike) return std::nullopt;
  return files;
}

MivoraQueryPlan fileSearchPlan(const MivoraPlan& plan) {
  MivoraQueryPlan queryPlan = mivoraQueryPlan(plan);
  queryPlan.capabilityIDs = {std::string(kFileSearch)};
  return queryPlan;
}

SearchIntent searchIntent(const MivoraPlan& plan) {
  SearchIntent intent({
      .resourceType = resourceType(plan),
      .timeRange = plan.timeRange,
      .sourceApplication = plan.sourceApp,
      .folderHint = StandardFolders::userFolderName(plan.folder),
      .keywords = lowercasedAll(plan.keywords),
      .action = actionFor(plan),
      .confidence = plan.confidence,
      .rawQuery = plan.rawQuery,
      .openWithAppHint = plan.targetApp,
      .fileExtensions = fileExtensionsFilter(plan),
  });
  // The plan says what to look for through the resource type alone.
  intent.objectType.reset();
  intent.newestFirst = plan.ordering == MivoraPlan::Ordering::newest;
  return intent;
}

MivoraQueryPlan mivoraQueryPlan(const MivoraPlan& plan) {
  using QueryPlanType = MivoraQueryPlan;
  const bool activity = plan.route == Route::activity;
  std::optional<QueryPlanType::TemporalRelation> relation;
  if (plan.relation) relation = sameNamed<QueryPlanType::TemporalRelation>(*plan.relation);
  // The constructor drops empty and repeated terms and repeated ids, keeping first occurrences;
  // the subject terms are the terms.
  return QueryPlanType({
      .capabilityIDs = capabilityIDs(plan),
      .terms = plan.keywords,
      .anchorTerms = {},
      .operation = operationFor(plan),
      .constraints =
          {
              .resourceType = resourceType(plan),
              .application = plan.sourceApp,
              .timeRange = plan.timeRange,
              .folder = plan.folder,
              .openWithApplication = plan.targetApp,
              .temporalRelation = relation,
              .activity = std::nullopt,
              .fileExtensions = fileExtensionsFilter(plan),
          },
      .confidence = 1.0,
      .requiresLocalEvidence = true,
      .cardinality = QueryPlanType::Cardinality::few,
      .ordering = QueryPlanType::Ordering::relevance,
      .evidenceRequirement = activity ? QueryPlanType::EvidenceRequirement::directObservation
                                      : QueryPlanType::EvidenceRequirement::anyLocalEvidence,
      .minimumEvidenceStrength =
          activity ? std::optional(EvidenceStrength::inferredTimestamp) : std::nullopt,
  });
}

std::optional<RecentItemQuery> recentItemQuery(const MivoraPlan& plan) {
  if (!plan.asksForRecentUse) return std::nullopt;
  std::optional<FileCategory> category = plan.fileKind;
  switch (plan.route) {
    case Route::files: category = category.value_or(FileCategory::document); break;
    case Route::folders: category = category.value_or(FileCategory::folder); break;
    case Route::projects: category = category.value_or(FileCategory::project); break;
    case Route::activity:
      if (!category) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  return RecentItemQuery{.category = category,
                         .application = plan.targetApp ? plan.targetApp : plan.sourceApp};
}

std::optional<ContextualMivora> contextualMivora(const MivoraPlan& plan,
                                                 const QueryLexicon& lexicon) {
  using Relation = ContextualMivora::Relation;
  if (plan.route != Route::activity) return std::nullopt;
  const std::vector<std::string> loweredAnchors = lowercasedAll(plan.anchorTerms);
  const std::set<std::string> anchorSet(loweredAnchors.begin(), loweredAnchors.end());
  const bool isWeb = plan.activityResource == ActivityResource::web;

  ContextualMivora request{.intent = contextualIntent(plan, lexicon),
                           .notice = contextualNotice(plan)};
  chooseKind(request, plan, anchorSet);
  request.relation = plan.relation ? sameNamed<Relation>(*plan.relation) : Relation::during;
  // Before and after point away from the anchor: its words name no wanted item.
  if (request.relation == Relation::during || request.relation == Relation::around) {
    request.anchorTerms = anchorSet;
  }
  request.meetingHour = plan.anchorHour;
  request.isWebsite = isWeb;
  request.isDownload = namesDownloads(plan);
  if (isWeb) request.requestedLimit = plan.quantity;
  request.meetingMinute = plan.anchorMinute;
  request.wantsTabs = plan.wantsTabs;
  return request;
}

std::vector<std::string> webSearchTerms(const std::vector<std::string>& terms,
                                        const QueryLexicon& lexicon) {
  std::vector<std::string> result;
  std::unordered_set<std::string> seen;
  const auto add = [&](const std::string& term) {
    if (seen.insert(term).second) result.push_back(term);
  };
  for (const auto& term : terms) {
    const std::string lowered = text::lowercased(term);
    if (const auto hosts = lexicon.webContentHosts.find(lowered);
        hosts != lexicon.webContentHosts.end()) {
      for (const auto& host : hosts->second) add(host);
    } else if (!lexicon.webWords.contains(lowered)) {
      add(lowered);
    }
  }
  return result;
}

namespace {

// The correspondents the plan's person entities name, spelled as the mail index knows them.
std::vector<std::string> recognisedPeople(const MivoraPlan& plan,
                                          const std::vector<std::string>& knownPeople) {
  std::vector<std::string> people;
  for (const MivoraPlan::Entity& entity : plan.entities) {
    if (entity.kind != MivoraPlan::Entity::Kind::person || entity.name.empty()) continue;
    const std::string wanted = text::lowercased(entity.name);
    const auto known = std::find_if(knownPeople.begin(), knownPeople.end(), [&](const auto& name) {
      return text::lowercased(name) == wanted;
    });
    const std::string name = known == knownPeople.end() ? entity.name : *known;
    if (std::find(people.begin(), people.end(), name) == people.end()) people.push_back(name);
  }
  return people;
}

// Papers that usually come by mail: asked for as attachments.
constexpr std::array<std::string_view, 8> kMailedPaperWords = {
    "invoice", "invoices", "contract", "contracts", "receipt", "receipts", "statement", "statements"};
// Words saying that someone sent the thing ("from" only with a name after it).
constexpr std::array<std::string_view, 5> kSendingWords = {"sent", "mailed", "emailed",
                                                          "e-mailed", "from"};
constexpr std::array<std::string_view, 4> kSendingVerbs = {"sent", "mailed", "emailed", "e-mailed"};

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::ranges::find(words, word) != words.end();
}

std::vector<std::string> spaceSeparated(const std::string& text) {
  std::vector<std::string> pieces;
  std::string current;
  for (const char c : text + " ") {
    if (c != ' ') {
      current += c;
    } else if (!current.empty()) {
      pieces.push_back(std::move(current));
      current.clear();
    }
  }
  return pieces;
}

// The correspondent of the mail index that name stands for, spelled as the index knows them,
// when every word of it is a word of exactly one known name ("ben" is Ben Okafor); the name as
// typed when several known people share it; nothing when none does.
std::optional<std::string> knownPerson(const std::string& name,
                                       const std::vector<std::string>& knownPeople) {
  const std::vector<std::string> wanted = spaceSeparated(text::lowercased(name));
  if (wanted.empty()) return std::nullopt;
  std::vector<std::string> matches;
  for (const std::string& known : knownPeople) {
    const std::vector<std::string> words = spaceSeparated(text::lowercased(known));
    const bool holds = std::ranges::all_of(wanted, [&](const std::string& word) {
      return std::ranges::find(words, word) != words.end();
    });
    if (holds) matches.push_back(known);
  }
  if (matches.empty()) return std::nullopt;
  return matches.size() == 1 ? matches.front() : name;
}

// The known correspondents the request names: after "from" and the other person markers, by
// full name, as a person entity, or right before a sending verb ("the contract Ben mailed me").
std::vector<std::string> knownSenders(const MivoraPlan& plan, const QueryPlan& rules,
                                      const std::vector<std::string>& typedWords,
                                      const std::vector<std::string>& knownPeople) {
  std::vector<std::string> named = rules.people;
  for (std::string& person : recognisedPeople(plan, knownPeople)) named.push_back(std::move(person));
  for (std::size_t i = 1; i < typedWords.size(); ++i) {
    if (isOneOf(text::lowercased(typedWords[i]), kSendingVerbs)) named.push_back(typedWords[i - 1]);
  }
  std::vector<std::string> known;
  for (const std::string& name : named) {
    const std::optional<std::string> person = knownPerson(name, knownPeople);
    if (!person) continue;
    const bool repeated = std::ranges::any_of(known, [&](const std::string& earlier) {
      return text::lowercased(earlier) == text::lowercased(*person);
    });
    if (!repeated) known.push_back(*person);
  }
  return known;
}

// A request for files or anything that names a correspondent the mail index knows, together
// with a kind of thing mail brings (an invoice, a contract, an attachment, a PDF, a photo) or
// a sending word ("sent", "mailed", "from Ben"), asks mail too.
std::optional<QueryPlan> mailBesideFiles(const MivoraPlan& plan,
                                         const std::vector<std::string>& knownPeople) {
  if ((plan.route != Route::files && plan.route != Route::any) || knownPeople.empty()) {
    return std::nullopt;
  }
  const std::vector<std::string> typedWords = RuleBasedPlanner::words(plan.rawQuery);
  QueryPlan rules =
      RuleBasedPlanner{.knownPeople = knownPeople}.plan(plan.rawQuery, QueryPlan::Source::mail);
  rules.people = knownSenders(plan, rules, typedWords, knownPeople);
  if (rules.people.empty()) return std::nullopt;
  bool paper = false;
  bool sending = false;
  for (const std::string& word : typedWords) {
    const std::string lower = text::lowercased(word);
    paper = paper || isOneOf(lower, kMailedPaperWords);
    sending = sending || isOneOf(lower, kSendingWords);
  }
  if (rules.wants == QueryPlan::Wants::any && paper) rules.wants = QueryPlan::Wants::attachment;
  const bool mailKind = rules.wants != QueryPlan::Wants::any;
  if (!mailKind && !sending) return std::nullopt;
  return rules;
}

}  // namespace

std::optional<QueryPlan> codeOrMailPlan(const MivoraPlan& plan,
                                        const std::vector<std::string>& knownPeople) {
  std::optional<QueryPlan::Source> source;
  if (plan.route == Route::code) source = QueryPlan::Source::code;
  if (plan.route == Route::mail) source = QueryPlan::Source::mail;
  if (!source) return mailBesideFiles(plan, knownPeople);
  QueryPlan rules = RuleBasedPlanner{.knownPeople = knownPeople}.plan(plan.rawQuery, source);
  // The rules know a correspondent only by full name or after "from"; the front door also
  // knows "alice" in "the pdf alice sent" as one of them.
  if (rules.source == QueryPlan::Source::mail && rules.people.empty()) {
    rules.people = recognisedPeople(plan, knownPeople);
  }
  return rules;
}

}  // namespace mivora
