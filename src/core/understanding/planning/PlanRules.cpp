#include "core/understanding/planning/PlanRules.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/model/EnumText.h"
#include "core/runtime/Text.h"
#include "core/understanding/planning/PlanKeywords.h"

namespace mivora {
namespace {

using Route = MivoraPlan::Route;
using Task = MivoraPlan::Task;
using Resource = MivoraPlan::ActivityResource;
using Mention = QueryAnalysis::AppMention;

bool isOneOf(Route route, std::initializer_list<Route> routes) {
  return std::find(routes.begin(), routes.end(), route) != routes.end();
}

bool asksForRecentUse(const QueryAnalysis& analysis, const QueryLexicon& lexicon) {
  if (analysis.ordering != MivoraPlan::Ordering::newest) return false;
  return std::any_of(analysis.grammarWords.begin(), analysis.grammarWords.end(),
                     [&](const std::string& word) { return lexicon.recentUseWords.contains(word); });
}

std::optional<std::string> nameOf(const std::optional<AppEntry>& app) {
  if (!app) return std::nullopt;
  return app->name;
}

void copyFromAnalysis(MivoraPlan& plan, const QueryAnalysis& analysis,
                      const QueryLexicon& lexicon) {
  plan.rawQuery = analysis.query;
  if (analysis.time) plan.timeRange = analysis.time->interval;
  plan.fileKind = analysis.fileKind;
  plan.folder = analysis.folder;
  plan.relation = analysis.relation;
  plan.anchorTerms = analysis.anchorTerms;
  plan.anchorHasEvent = analysis.anchorHasEvent;
  plan.anchorEventTerms = analysis.anchorEventTerms;
  if (analysis.anchorClock) {
    plan.anchorHour = analysis.anchorClock->hour;
    plan.anchorMinute = analysis.anchorClock->minute;
  }
  plan.quantity = analysis.quantity;
  plan.wantsTabs = analysis.mentionsTabs;
  plan.ordering = analysis.ordering;
  plan.asksForRecentUse = asksForRecentUse(analysis, lexicon);
  plan.targetApp = nameOf(analysis.targetApp());
  plan.sourceApp = nameOf(analysis.sourceApp());
}

void addEntities(MivoraPlan& plan, const QueryAnalysis& analysis) {
  using Kind = MivoraPlan::Entity::Kind;
  for (const Mention& mention : analysis.apps) {
    const Kind kind = mention.app.isBrowser ? Kind::browser : Kind::app;
    plan.entities.push_back({kind, mention.app.name, mention.app.name});
  }
  const auto addAll = [&](Kind kind, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) plan.entities.push_back({kind, text, text});
  };
  addAll(Kind::person, analysis.people);
  addAll(Kind::symbol, analysis.symbols);
  addAll(Kind::filename, analysis.filenames);
}

void routeFromPrediction(MivoraPlan& plan, const IntentRouter::Prediction& prediction,
                         double minimumConfidence) {
  const double probability = prediction.probability;
  plan.route = prediction.route;
  plan.confidence = probability;
  if (const auto runnerUp = prediction.runnerUp();
      runnerUp && runnerUp->probability >= PlanRules::kAlternativeShare * probability) {
    plan.alternative = runnerUp->route;
  }
  const bool unsure = probability < minimumConfidence;
  const bool unsureNarrow = isOneOf(plan.route, {Route::calendar, Route::terminal}) &&
                            probability < PlanRules::kNarrowRouteConfidence;
  if (unsure || unsureNarrow) {
    plan.alternative = plan.route;
    plan.route = Route::any;
  }
}

void applyExplicitFilter(MivoraPlan& plan, const ResourceType& filter) {
  plan.confidence = PlanRules::kExplicitFilterConfidence;
  switch (filter.kind) {
    case ResourceType::Kind::file:
      plan.fileKind = filter.fileCategory;
      if (filter.fileCategory == FileCategory::code) {
        plan.route = Route::code;
      } else if (filter.fileCategory == FileCategory::folder) {
        plan.route = Route::folders;
      } else if (filter.fileCategory == FileCategory::project) {
        plan.route = Route::projects;
      } else {
        plan.route = Route::files;
      }
      return;
    case ResourceType::Kind::application:
      plan.route = Route::apps;
      return;
    case ResourceType::Kind::window:
      plan.route = Route::windows;
      return;
    case ResourceType::Kind::clipboard:
      plan.route = Route::clipboard;
      return;
  }
}

// The browser whose tabs a query such as "budget sheet in chrome" searches: the first browser
// introduced by a source or open-with marker, else the first browser named.
const Mention* chosenBrowser(const QueryAnalysis& analysis, const QueryLexicon& lexicon) {
  const Mention* first = nullptr;
  for (const Mention& mention : analysis.apps) {
    if (!mention.app.isBrowser || mention.isAnchor) continue;
    if (!first) first = &mention;
    const std::size_t start = mention.tokenRange.start;
    if (start == 0 || start > analysis.lowerTokens.size()) continue;
    const std::string& before = analysis.lowerTokens[start - 1];
    if (lexicon.sourceMarkers.contains(before) || lexicon.openWithMarkers.contains(before))
      return &mention;
  }
  return first;
}

std::vector<std::string> tabSearchWords(const QueryAnalysis& analysis, const AppEntry& browser) {
  std::vector<std::string> words;
  for (const std::string& word : analysis.subjectWords) {
    if (!analysis.grammarWords.contains(text::lowercased(word))) words.push_back(word);
  }
  for (const Mention& mention : analysis.apps) {
    if (mention.isAnchor || mention.app == browser) continue;
    std::vector<std::string> tokens = PlanKeywords::mentionTokens(analysis, mention);
    words.insert(words.end(), tokens.begin(), tokens.end());
  }
  return words;
}

bool hasOnlyTabConstraints(const MivoraPlan& plan, const QueryAnalysis& analysis) {
  return analysis.filenames.empty() && !analysis.fileKind && !analysis.folder && !analysis.time &&
         !analysis.explicitFilter && !analysis.relation && !analysis.mentionsOwnPerception &&
         !isOneOf(plan.route, {Route::activity, Route::code, Route::mail, Route::system,
                               Route::clipboard});
}

// A browser named beside plain search words asks for one of its open tabs. True when it did.
bool applyBrowserTabSwitch(MivoraPlan& plan, const QueryAnalysis& analysis,
                           const QueryLexicon& lexicon) {
  const Mention* browser = chosenBrowser(analysis, lexicon);
  if (!browser || tabSearchWords(analysis, browser->app).empty() ||
      !hasOnlyTabConstraints(plan, analysis)) {
    return false;
  }
  plan.route = Route::windows;
  plan.task = Task::switchTo;
  plan.sourceApp = browser->app.name;
  plan.targetApp.reset();
  return true;
}

std::optional<Route> appSourceRoute(const std::string& appName, const QueryLexicon& lexicon) {
  const auto found = lexicon.appSources.find(appName);
  if (found == lexicon.appSources.end()) return std::nullopt;
  return enumFromString<Route>(found->second);
}

// The request begins with a verb of opening ("open", "launch", "view").
bool opensFirst(const QueryAnalysis& analysis) { return analysis.task == Task::open; }

void applyTargetApplication(MivoraPlan& plan, const QueryAnalysis& analysis,
                            const QueryLexicon& lexicon) {
  const std::string& target = *plan.targetApp;
  // "open the budget mail in thunderbird": the application only holds such items, so the
  // query searches its source rather than opening a file with it.
  if (lexicon.sourceOnlyApps.contains(target)) {
    if (const auto route = appSourceRoute(target, lexicon)) {
      plan.route = *route;
      plan.task = Task::find;
      plan.sourceApp.reset();
      plan.targetApp.reset();
      return;
    }
  }
  plan.task = Task::openWith;
  if (isOneOf(plan.route, {Route::apps, Route::windows, Route::any, Route::activity,
                           Route::clipboard, Route::system})) {
    plan.route = Route::files;
  }
  // "open rust docs in firefox": a project or a folder is opened only where the query names
  // one (the kind's words set the route again afterwards); otherwise the thing is any file,
  // page or tab.
  if (opensFirst(analysis) && !plan.folder &&
      isOneOf(plan.route, {Route::projects, Route::folders})) {
    plan.route = Route::files;
  }
}

bool hasSearchSubject(const QueryAnalysis& analysis) {
  if (analysis.time) return true;
  return std::any_of(analysis.subjectWords.begin(), analysis.subjectWords.end(),
                     [&](const std::string& word) {
                       return !analysis.grammarWords.contains(text::lowercased(word));
                     });
}

// "budget from thunderbird last week": an application with its own source moves the search
// there, unless the query names only the application (then it asks for the application).
void applySourceApplication(MivoraPlan& plan, const QueryAnalysis& analysis,
                            const QueryLexicon& lexicon) {
  const bool plainFind =
      !analysis.task || *analysis.task == Task::find || *analysis.task == Task::mivora;
  if (analysis.relation || !plainFind || !hasSearchSubject(analysis) ||
      !isOneOf(plan.route,
               {Route::activity, Route::apps, Route::windows, Route::any, Route::files})) {
    return;
  }
  const auto mention = std::find_if(
      analysis.apps.begin(), analysis.apps.end(),
      [&](const Mention& m) { return lexicon.appSources.contains(m.app.name); });
  if (mention == analysis.apps.end()) return;
  if (const auto route = appSourceRoute(mention->app.name, lexicon)) {
    plan.route = *route;
    plan.sourceApp.reset();
  }
}

void applyApplicationRoles(MivoraPlan& plan, const QueryAnalysis& analysis,
                           const QueryLexicon& lexicon) {
  if (plan.targetApp) {
    applyTargetApplication(plan, analysis, lexicon);
    return;
  }
  applySourceApplication(plan, analysis, lexicon);
  if (analysis.task) plan.task = *analysis.task;
}

void applyFileKind(MivoraPlan& plan) {
  if (!plan.fileKind ||
      !isOneOf(plan.route, {Route::files, Route::folders, Route::projects, Route::any})) {
    return;
  }
  if (*plan.fileKind == FileCategory::folder) {
    plan.route = Route::folders;
  } else if (*plan.fileKind == FileCategory::project) {
    plan.route = Route::projects;
  } else if (isOneOf(plan.route, {Route::any, Route::folders})) {
    plan.route = Route::files;
  }
}

bool hasAnchor(const QueryAnalysis& analysis) {
  return !analysis.anchorTerms.empty() || analysis.anchorClock || analysis.anchorHasEvent ||
         !analysis.anchorApps().empty();
}

// "the page I read during the standup": the question is about what the user did.
void applyActivityQuestion(MivoraPlan& plan, const QueryAnalysis& analysis) {
  const bool asksAboutActivity =
      (analysis.relation && hasAnchor(analysis)) || analysis.mentionsOwnPerception;
  if (analysis.explicitFilter || plan.targetApp || !asksAboutActivity ||
      !isOneOf(plan.route, {Route::files, Route::folders, Route::projects, Route::clipboard,
                            Route::windows, Route::any})) {
    return;
  }
  switch (plan.route) {
    case Route::any:
      plan.activityResource = analysis.hasWebWords ? Resource::web : Resource::anything;
      break;
    case Route::clipboard:
      plan.activityResource = Resource::clipboard;
      break;
    case Route::windows:
      plan.activityResource = Resource::web;
      break;
    case Route::folders:
      plan.fileKind = FileCategory::folder;
      plan.activityResource = Resource::files;
      break;
    case Route::projects:
      plan.fileKind = FileCategory::project;
      plan.activityResource = Resource::files;
      break;
    default:
      plan.activityResource = Resource::files;
      break;
  }
  plan.route = Route::activity;
}

// Recorded activity holds only what has happened: a question about a time still ahead ("what
// is on next friday") is one for the calendar.
void applyTimeAhead(MivoraPlan& plan, const QueryAnalysis& analysis) {
  if (plan.route != Route::activity || !analysis.timeIsAhead) return;
  plan.route = Route::calendar;
  plan.activityResource = Resource::anything;
}

bool isSearchWord(const QueryAnalysis& analysis, const std::string& word) {
  return !analysis.grammarWords.contains(text::lowercased(word));
}

// Nothing is named to look for besides a time and the words of the calendar: no application,
// person, file, site, folder, kind, filter, relation or other kind of source.
bool namesNothingElse(const QueryAnalysis& analysis, const QueryLexicon& lexicon) {
  const auto namesFiles = std::ranges::any_of(analysis.lowerTokens, [&](const std::string& word) {
    return lexicon.genericFileWords.contains(word);
  });
  return analysis.apps.empty() && analysis.people.empty() && analysis.symbols.empty() &&
         analysis.filenames.empty() && analysis.sites.empty() && !analysis.folder &&
         !analysis.fileKind && analysis.kindWords.empty() && !analysis.explicitFilter &&
         !analysis.relation && !analysis.hasWebWords && !analysis.mentionsClipboard &&
         !analysis.mentionsTabs && !analysis.mentionsOwnPerception && !namesFiles;
}

// The words of the first calendar question the query holds ("what is on"); none when it
// holds none.
std::vector<std::string> calendarQuestionWords(const QueryAnalysis& analysis,
                                               const QueryLexicon& lexicon) {
  const std::vector<std::string>& tokens = analysis.lowerTokens;
  for (const std::string& phrase : lexicon.calendarQuestions) {
    std::vector<std::string> words = text::words(phrase, text::WordCase::lowered);
    if (words.empty() || words.size() > tokens.size()) continue;
    for (std::size_t start = 0; start + words.size() <= tokens.size(); ++start) {
      if (std::equal(words.begin(), words.end(), tokens.begin() + start)) return words;
    }
  }
  return {};
}

// Whether only the calendar can answer: a request made of a time still ahead ("next
// wednesday"), of a time and a calendar question ("what's on today"), or of calendar words
// with or without a time ("calendar", "events on 22 december").
bool asksTheCalendarAlone(const QueryAnalysis& analysis, const QueryLexicon& lexicon) {
  if (!namesNothingElse(analysis, lexicon)) return false;
  const std::vector<std::string> question = calendarQuestionWords(analysis, lexicon);
  std::vector<std::string> searchWords;
  for (const std::string& word : analysis.subjectWords) {
    std::string lower = text::lowercased(word);
    if (isSearchWord(analysis, word) && std::ranges::find(question, lower) == question.end()) {
      searchWords.push_back(std::move(lower));
    }
  }
  const bool onlyCalendarWords =
      std::ranges::all_of(searchWords, [&](const std::string& word) {
        return lexicon.calendarWords.contains(word);
      });
  if (!onlyCalendarWords) return false;
  if (!searchWords.empty()) return true;
  return analysis.time && (analysis.timeIsAhead || !question.empty());
}

// The general routes give way to the calendar where nothing else can hold the answer.
void applyCalendarAlone(MivoraPlan& plan, const QueryAnalysis& analysis,
                        const QueryLexicon& lexicon) {
  if (plan.targetApp || !isOneOf(plan.route, {Route::any, Route::activity, Route::files,
                                              Route::folders, Route::apps, Route::windows}) ||
      !asksTheCalendarAlone(analysis, lexicon)) {
    return;
  }
  plan.route = Route::calendar;
  plan.activityResource = Resource::anything;
}

// The calendar holds what is to come: a month date without a year is the coming one there.
void applyComingDates(MivoraPlan& plan, const QueryAnalysis& analysis) {
  if (analysis.time && analysis.time->comingInterval) plan.timeRange = analysis.time->comingInterval;
}

void applyActivitySettings(MivoraPlan& plan, const QueryAnalysis& analysis) {
  plan.task = Task::mivora;
  if (plan.activityResource == Resource::anything) {
    if (analysis.mentionsClipboard) {
      plan.activityResource = Resource::clipboard;
    } else if (analysis.hasWebWords) {
      plan.activityResource = Resource::web;
    } else if (plan.fileKind) {
      plan.activityResource = Resource::files;
    }
  }
  std::vector<const Mention*> context;
  for (const Mention& mention : analysis.apps) {
    if (!mention.isTarget) context.push_back(&mention);
  }
  if (context.empty()) return;
  const Mention& only = *context.front();
  if (plan.activityResource == Resource::web && context.size() == 1 && only.app.isBrowser &&
      !only.isAnchor) {
    plan.sourceApp = only.app.name;
    return;
  }
  for (const Mention* mention : context) plan.contextApps.push_back(mention->app.name);
  plan.sourceApp.reset();
}

void applyRouteSettings(MivoraPlan& plan, const QueryAnalysis& analysis) {
  switch (plan.route) {
    case Route::apps:
      if (plan.task == Task::switchTo) plan.route = Route::windows;
      break;
    case Route::windows:
      if (plan.task == Task::find) plan.task = Task::switchTo;
      break;
    case Route::activity:
      applyActivitySettings(plan, analysis);
      break;
    case Route::clipboard:
      plan.task = Task::copy;
      break;
    case Route::system:
      plan.task = Task::system;
      break;
    case Route::calendar:
      applyComingDates(plan, analysis);
      plan.fileKind.reset();
      break;
    case Route::code:
    case Route::terminal:
      plan.fileKind.reset();
      break;
    default:
      break;
  }
}

struct NamedFormat {
  const QueryLexicon::FileFormat& format;
  std::string word;
};

// The first format of the plan's kind that the query names, by a word or a two-word phrase.
std::optional<NamedFormat> namedFormat(FileCategory kind, const std::vector<std::string>& tokens,
                                       const QueryLexicon& lexicon) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::vector<std::string> phrases;
    if (i + 1 < tokens.size()) phrases.push_back(tokens[i] + ' ' + tokens[i + 1]);
    phrases.push_back(tokens[i]);
    for (const std::string& phrase : phrases) {
      for (const auto& [name, format] : lexicon.fileFormats) {
        if (enumFromString<FileCategory>(format.kind) == kind &&
            std::ranges::find(format.words, phrase) != format.words.end()) {
          return NamedFormat{format, phrase};
        }
      }
    }
  }
  return std::nullopt;
}

// A typed extension ("docx", "csvs") asks for that extension alone; a format's name ("word
// documents", "spreadsheets") for every extension of the format.
std::vector<std::string> extensionsNamed(const NamedFormat& named) {
  for (const std::string& extension : named.format.extensions) {
    if (named.word == extension || named.word == extension + 's') return {extension};
  }
  return named.format.extensions;
}

void applyFileFormat(MivoraPlan& plan, const QueryAnalysis& analysis,
                     const QueryLexicon& lexicon) {
  if (!plan.fileKind) return;
  if (const auto named = namedFormat(*plan.fileKind, analysis.lowerTokens, lexicon)) {
    plan.fileExtensions = extensionsNamed(*named);
  }
}

}  // namespace

MivoraPlan PlanRules::plan(const QueryAnalysis& analysis,
                           const std::optional<IntentRouter::Prediction>& prediction,
                           double minimumConfidence, const QueryLexicon& lexicon) {
  MivoraPlan plan;
  copyFromAnalysis(plan, analysis, lexicon);
  addEntities(plan, analysis);
  if (prediction) routeFromPrediction(plan, *prediction, minimumConfidence);
  if (analysis.explicitFilter) applyExplicitFilter(plan, *analysis.explicitFilter);
  if (!applyBrowserTabSwitch(plan, analysis, lexicon)) {
    applyApplicationRoles(plan, analysis, lexicon);
  }
  applyFileKind(plan);
  applyActivityQuestion(plan, analysis);
  applyTimeAhead(plan, analysis);
  applyCalendarAlone(plan, analysis, lexicon);
  applyRouteSettings(plan, analysis);
  applyFileFormat(plan, analysis, lexicon);
  PlanKeywords::apply(plan, analysis, lexicon);
  return plan;
}

}  // namespace mivora
