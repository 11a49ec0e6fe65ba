#include "core/understanding/planning/PlanGrounding.h"

#include <algorithm>
#include <set>

#include "core/runtime/Text.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/IntentRouter.h"

namespace mivora {
namespace {

using AppMention = QueryAnalysis::AppMention;

// A mention the model supplied: it covers no tokens of the query.
AppMention mentionWithoutTokens(const AppEntry& app, bool isTarget) {
  return AppMention{.app = app, .tokenRange = {}, .isTarget = isTarget, .isAnchor = false};
}

bool mentions(const QueryAnalysis& analysis, const AppEntry& app) {
  return std::any_of(analysis.apps.begin(), analysis.apps.end(),
                     [&](const AppMention& mention) { return mention.app == app; });
}

void groundOpenWithApp(const PlanProposal& proposal, std::string_view query,
                       const std::vector<AppEntry>& catalog, QueryAnalysis& analysis) {
  const std::optional<AppEntry> target =
      PlanGrounding::app(PlanGrounding::groundedText(proposal.openWithApp, query), catalog);
  if (target) {
    std::vector<AppMention> apps{mentionWithoutTokens(*target, /*isTarget=*/true)};
    for (AppMention& mention : analysis.apps) {
      if (mention.app != *target) apps.push_back(std::move(mention));
    }
    analysis.apps = std::move(apps);
  } else if (proposal.openWithApp.empty()) {
    // The model read no application to open with, so none of the analyser's marks stand.
    for (AppMention& mention : analysis.apps) {
      mention.isTarget = false;
      mention.isAnchor = false;
    }
  }
}

void groundSourceApp(const PlanProposal& proposal, std::string_view query,
                     const std::vector<AppEntry>& catalog, QueryAnalysis& analysis) {
  const std::optional<AppEntry> source =
      PlanGrounding::app(PlanGrounding::groundedText(proposal.sourceApp, query), catalog);
  if (source && !mentions(analysis, *source)) {
    analysis.apps.push_back(mentionWithoutTokens(*source, /*isTarget=*/false));
  }
}

void groundTime(const PlanProposal& proposal, std::string_view query, Date now,
                const QueryAnalyzer& analyzer, QueryAnalysis& analysis) {
  const std::optional<std::string> phrase = PlanGrounding::groundedText(proposal.timePhrase, query);
  if (!phrase) return;
  if (std::optional<TemporalMatch> match = analyzer.temporal().resolve(*phrase, now)) {
    analysis.time = std::move(match);
  }
}

// Removes the subject words whose lower-cased form is (`keepMatches` false) or is not
// (`keepMatches` true) among `pieces`.
std::vector<std::string> subjectWordsFiltered(const std::vector<std::string>& subjectWords,
                                              const std::set<std::string>& pieces,
                                              bool keepMatches) {
  std::vector<std::string> kept;
  for (const std::string& word : subjectWords) {
    if (pieces.contains(text::lowercased(word)) == keepMatches) kept.push_back(word);
  }
  return kept;
}

void groundAnchor(const PlanProposal& proposal, std::string_view query,
                  const QueryAnalyzer& analyzer, QueryAnalysis& analysis) {
  const std::optional<std::string> anchor = PlanGrounding::groundedText(proposal.anchor, query);
  if (!anchor) return;
  const QueryLexicon& lexicon = analyzer.lexicon();
  std::vector<std::string> terms;
  for (std::string& piece : QueryAnalyzer::searchPieces(*anchor)) {
    if (lexicon.functionWords.contains(piece) || lexicon.activityWords.contains(piece)) continue;
    terms.push_back(std::move(piece));
  }
  if (terms.empty()) return;

  analysis.subjectWords = subjectWordsFiltered(
      analysis.subjectWords, std::set<std::string>(terms.begin(), terms.end()),
      /*keepMatches=*/false);
  analysis.anchorTerms = std::move(terms);
  if (!analysis.relation) analysis.relation = MivoraPlan::Relation::during;
}

void groundSubject(const PlanProposal& proposal, std::string_view query,
                   QueryAnalysis& analysis) {
  const std::optional<std::string> subject = PlanGrounding::groundedText(proposal.subject, query);
  if (!subject) return;
  const std::vector<std::string> pieces = QueryAnalyzer::searchPieces(*subject);
  std::vector<std::string> selected = subjectWordsFiltered(
      analysis.subjectWords, std::set<std::string>(pieces.begin(), pieces.end()),
      /*keepMatches=*/true);
  if (!selected.empty()) analysis.subjectWords = std::move(selected);
}

}  // namespace

std::optional<std::string> PlanGrounding::groundedText(std::string_view text,
                                                       std::string_view query) {
  std::string trimmed = text::trimmedWhitespace(text);
  if (trimmed.empty() || text::graphemeCount(trimmed) > kLongestGroundedText) return std::nullopt;
  const std::string needle = text::folded(trimmed);
  if (needle.empty() || text::folded(query).find(needle) == std::string::npos) return std::nullopt;
  return trimmed;
}

std::optional<AppEntry> PlanGrounding::app(const std::optional<std::string>& name,
                                           const std::vector<AppEntry>& apps) {
  if (!name) return std::nullopt;
  const std::string wanted = text::lowercased(*name);
  for (const AppEntry& entry : apps) {
    const bool aliasMatches =
        std::find(entry.aliases.begin(), entry.aliases.end(), wanted) != entry.aliases.end();
    if (aliasMatches || text::lowercased(entry.name) == wanted) return entry;
  }
  return std::nullopt;
}

QueryAnalysis PlanGrounding::groundedAnalysis(const PlanProposal& proposal,
                                              std::string_view query, Date now,
                                              const QueryAnalyzer& analyzer) {
  QueryAnalysis analysis = analyzer.analyze(query, now);
  const std::vector<AppEntry> catalog = analyzer.apps().apps();
  groundOpenWithApp(proposal, query, catalog, analysis);
  groundSourceApp(proposal, query, catalog, analysis);
  groundTime(proposal, query, now, analyzer, analysis);
  groundAnchor(proposal, query, analyzer, analysis);
  groundSubject(proposal, query, analysis);
  return analysis;
}

MivoraPlan PlanGrounding::grounded(const PlanProposal& proposal, std::string_view query, Date now,
                                   const QueryAnalyzer& analyzer) {
  const IntentRouter::Prediction prediction{
      .route = proposal.route,
      .probability = kProposalProbability,
      .ranked = {{.route = proposal.route, .probability = kProposalProbability}}};
  MivoraPlan plan = QueryUnderstanding::plan(groundedAnalysis(proposal, query, now, analyzer),
                                             prediction, kProposalMinimumConfidence);
  plan.planner = kModelPlanner;
  return plan;
}

}  // namespace mivora
