#include "core/understanding/analysis/WordClasses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryCharacters.h"
#include "core/understanding/analysis/RelationDetector.h"

namespace mivora::analysis {
namespace {

using query_characters::characterCount;

constexpr std::array<std::string_view, 5> kFolderPrepositions = {"in", "to", "from", "my", "the"};
// A kind word after one of these describes the earlier kind rather than replacing it.
constexpr std::array<std::string_view, 11> kKindSeparators = {
    "of", "with", "for", "about", "from", "in", "on", "containing", "that", "which", "where"};
constexpr std::string_view kDownloadsFolder = "Downloads";
constexpr std::string_view kDownloadWordStem = "download";
constexpr std::string_view kSwitchToParticle = "to";
constexpr std::size_t kMaxTaskVerbPosition = 1;
constexpr int kMinQuantity = 1;
constexpr int kMaxQuantity = 200;

template <std::size_t N>
bool isOneOf(const std::string* word, const std::array<std::string_view, N>& words) {
  return word != nullptr && std::find(words.begin(), words.end(), *word) != words.end();
}

// ASCII digits with an optional leading sign and nothing else.
std::optional<long long> decimalInteger(std::string_view token) {
  std::string_view digits = token;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return std::nullopt;  // far beyond any count
  return token.front() == '-' ? -value : value;
}

// Downloads named without a source application, or with a browser as the source, mean the
// Downloads folder; downloads "from slack" are the application's own.
bool downloadsMeanTheFolder(const QueryAnalysis& analysis) {
  const auto source = analysis.sourceApp();
  return !source || source->isBrowser;
}

// "c++", "c#": a letter and the signs after it name a thing of their own, where the letter
// alone, all that cutting at the signs leaves, names nothing.
bool isSignedLetter(std::string_view token) {
  return token.size() >= 2 && token.front() >= 'a' && token.front() <= 'z' &&
         token.find_first_not_of("+#", 1) == std::string_view::npos;
}

// The search words of a subject word: its pieces between signs, or the signed letter whole.
std::vector<std::string> subjectPieces(const std::string& token) {
  if (isSignedLetter(token)) return {token};
  return QueryAnalyzer::searchPieces(token);
}

void appendNew(std::vector<std::string>& words, std::vector<std::string> pieces) {
  for (std::string& piece : pieces) {
    if (std::find(words.begin(), words.end(), piece) == words.end())
      words.push_back(std::move(piece));
  }
}

struct KindAt {
  FileCategory category;
  std::size_t position;
};

// Each kind at the first position that names it, by position.
std::vector<KindAt> namedKinds(AnalysisPass& pass) {
  std::vector<KindAt> kinds;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i) || pass.lexicon.kindWordsKeptAsKeywords.contains(pass.token(i)))
      continue;
    const std::string* next = pass.at(i + 1);
    const std::string pair = next ? pass.token(i) + ' ' + *next : std::string();
    for (const AnalyzerWords::KindEntry& entry : pass.words.kindEntries()) {
      if (!entry.words.contains(pass.token(i)) && (!next || !entry.words.contains(pair))) continue;
      const bool recorded = std::any_of(kinds.begin(), kinds.end(), [&](const KindAt& kind) {
        return kind.category == entry.category;
      });
      if (!recorded) kinds.push_back({entry.category, i});
      pass.roles[i] = Role::kind;
    }
  }
  return kinds;
}

bool separatorBetween(const AnalysisPass& pass, std::size_t start, std::size_t end) {
  for (std::size_t i = start; i < end; ++i) {
    if (isOneOf(&pass.token(i), kKindSeparators)) return true;
  }
  return false;
}

// Every remaining word is grammar: function, activity or request words only.
bool onlyGrammarLeft(const AnalysisPass& pass) {
  const QueryLexicon& lexicon = pass.lexicon;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i)) continue;
    const std::string& token = pass.token(i);
    if (!pass.words.isFunctionWord(token) && !lexicon.activityWords.contains(token) &&
        !lexicon.requestWords.contains(token)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void findTask(AnalysisPass& pass) {
  for (std::size_t i = 0; i < pass.size(); ++i) {
    const Role role = pass.roles[i];
    if (role == Role::subject && pass.lexicon.functionWords.contains(pass.token(i))) continue;
    if (role != Role::subject && role != Role::app && role != Role::browser) continue;
    if (i > kMaxTaskVerbPosition || role != Role::subject) return;  // an application named first
    const auto verb = pass.lexicon.taskVerbs.find(pass.token(i));
    if (verb == pass.lexicon.taskVerbs.end()) return;
    const auto task = enumFromString<MivoraPlan::Task>(verb->second);
    if (!task) return;
    pass.analysis.task = task;
    pass.roles[i] = Role::task;
    const std::string* next = pass.at(i + 1);
    if (*task == MivoraPlan::Task::switchTo && next && *next == kSwitchToParticle) {
      pass.roles[i + 1] = Role::function;
    }
    return;
  }
}

void markStandardFolders(AnalysisPass& pass) {
  const bool downloadsAreFolder = downloadsMeanTheFolder(pass.analysis);
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i)) continue;
    const auto folder = pass.lexicon.standardFolders.find(pass.token(i));
    if (folder == pass.lexicon.standardFolders.end()) continue;
    const std::string* next = pass.at(i + 1);
    const bool isDownloads = folder->second == kDownloadsFolder;
    const bool accepted = isOneOf(pass.previous(i), kFolderPrepositions) ||
                          (next && pass.words.isFolderKindWord(*next)) ||
                          (isDownloads && downloadsAreFolder);
    if (accepted) pass.analysis.folder = folder->second;
    if (accepted || isDownloads) pass.roles[i] = Role::folder;
  }
}

void markGenericFileWords(AnalysisPass& pass) {
  const bool downloadsAreFolder = downloadsMeanTheFolder(pass.analysis);
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i) || !pass.lexicon.genericFileWords.contains(pass.token(i))) continue;
    if (pass.token(i).starts_with(kDownloadWordStem) && !pass.analysis.folder &&
        downloadsAreFolder) {
      pass.analysis.folder = std::string(kDownloadsFolder);
    }
    pass.roles[i] = Role::kind;
  }
}

void findFileKind(AnalysisPass& pass) {
  const std::vector<KindAt> kinds = namedKinds(pass);  // already in position order
  if (!kinds.empty()) {
    KindAt current = kinds.front();
    for (std::size_t k = 1; k < kinds.size(); ++k) {
      if (separatorBetween(pass, current.position, kinds[k].position)) break;
      current = kinds[k];
    }
    pass.analysis.fileKind = current.category;
  }
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (pass.roles[i] == Role::kind) pass.analysis.kindWords.push_back(pass.token(i));
  }
}

void fileKindFromFileName(AnalysisPass& pass) {
  QueryAnalysis& analysis = pass.analysis;
  if (analysis.fileKind || analysis.filenames.empty()) return;
  if (const auto extension = QueryAnalyzer::fileExtension(analysis.filenames.front())) {
    analysis.fileKind = QueryAnalyzer::kind(*extension);
  }
}

void markDeixis(AnalysisPass& pass) {
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.lexicon.deixisWords.contains(pass.token(i))) continue;
    const std::string* next = pass.at(i + 1);
    if (next && (pass.words.isKindWord(*next) || pass.lexicon.genericFileWords.contains(*next))) {
      pass.analysis.deixis = true;
      pass.roles[i] = Role::deixis;
    }
  }
}

void markOrdering(AnalysisPass& pass) {
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i) || !pass.lexicon.orderingWords.contains(pass.token(i))) continue;
    pass.analysis.ordering = MivoraPlan::Ordering::newest;
    pass.roles[i] = Role::ordering;
  }
}

void setWordFlags(AnalysisPass& pass) {
  const QueryLexicon& lexicon = pass.lexicon;
  QueryAnalysis& analysis = pass.analysis;
  const auto anyIn = [&](const QueryLexicon::WordSet& words) {
    return std::any_of(pass.tokens().begin(), pass.tokens().end(),
                       [&](const std::string& token) { return words.contains(token); });
  };
  analysis.hasWebWords = anyIn(lexicon.webWords) || !analysis.sites.empty();
  for (std::size_t i = 0; i < pass.size() && !analysis.mentionsOwnPerception; ++i) {
    analysis.mentionsOwnPerception =
        pass.isSubject(i) && lexicon.perceptionWords.contains(pass.token(i)) &&
        isGrammatical(pass.words, i, pass.tokens(), /*onlyActivityWords=*/false);
  }
  analysis.mentionsClipboard = anyIn(lexicon.clipboardWords);
  analysis.mentionsTabs = anyIn(lexicon.tabWords);
}

void findQuantity(AnalysisPass& pass) {
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i)) continue;
    const auto number = decimalInteger(pass.token(i));
    if (number && *number >= kMinQuantity && *number <= kMaxQuantity) {
      pass.analysis.quantity = static_cast<int>(*number);
      return;
    }
  }
}

void collectSubjectWords(AnalysisPass& pass) {
  const bool allGrammar = onlyGrammarLeft(pass);
  QueryAnalysis& analysis = pass.analysis;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    const std::string& token = pass.token(i);
    switch (pass.roles[i]) {
      case Role::filename:
        appendNew(analysis.subjectWords, QueryAnalyzer::searchPieces(token));
        break;
      case Role::symbol:
        analysis.subjectWords.push_back(analysis.tokens[i]);  // as typed, repeats kept
        break;
      case Role::subject: {
        if (pass.words.isFunctionWord(token) || pass.lexicon.requestWords.contains(token)) break;
        const std::size_t characters = characterCount(token);
        if (characters == 0 || (characters == 1 && !decimalInteger(token))) break;
        appendNew(analysis.subjectWords, subjectPieces(token));
        if (isGrammatical(pass.words, i, pass.tokens(), allGrammar))
          analysis.grammarWords.insert(token);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace mivora::analysis
