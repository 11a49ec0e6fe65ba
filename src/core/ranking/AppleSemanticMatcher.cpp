#include "core/ranking/AppleSemanticMatcher.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/ranking/FolderWords.h"
#include "core/runtime/Text.h"
#include "platform/EmbeddingProvider.h"

namespace mivora {
namespace {

constexpr std::size_t kMaxExtensionCharacters = 12;  // the dot included
constexpr std::size_t kMinComparedWordCharacters = 4;
constexpr double kWordScoreFactor = 0.9;
constexpr double kUnrelatedWordDistance = 1.1;
constexpr double kSameMeaningWordDistance = 0.6;
constexpr double kWordDistanceSlope = 0.8;
constexpr char kUnitSeparator = '\x1F';  // between the two words of a cache key
constexpr auto kPrewarmPause = std::chrono::microseconds(300);
constexpr std::string_view kFolderNameSuffix = " folder directory";

// Cuts a trailing ".ext" of at most 12 characters without a space; a leading dot stays.
std::string_view withoutShortExtension(std::string_view text) {
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return text;
  const std::string_view extension = text.substr(dot);
  if (extension.find(' ') != std::string_view::npos) return text;
  if (text::graphemeCount(extension) > kMaxExtensionCharacters) return text;
  return text.substr(0, dot);
}

std::u32string splittingCamelCase(std::u32string_view characters) {
  std::u32string result;
  result.reserve(characters.size() + characters.size() / 4);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i > 0 && u_isUUppercase(static_cast<UChar32>(characters[i])) &&
        u_isULowercase(static_cast<UChar32>(characters[i - 1]))) {
      result += U' ';
    }
    result += characters[i];
  }
  return result;
}

bool isWordCharacter(char32_t character) {
  return text::isLetter(character) || text::isMark(character) || text::isNumber(character);
}

std::u32string joiningWordPieces(std::u32string_view characters) {
  std::u32string result;
  result.reserve(characters.size());
  bool pendingSpace = false;
  for (const char32_t character : characters) {
    if (!isWordCharacter(character)) {
      pendingSpace = !result.empty();
      continue;
    }
    if (pendingSpace) result += U' ';
    pendingSpace = false;
    result += character;
  }
  return result;
}

std::vector<std::string> comparableWords(const std::string& normalized) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= normalized.size()) {
    auto end = normalized.find(' ', start);
    if (end == std::string::npos) end = normalized.size();
    const std::string_view word(normalized.data() + start, end - start);
    const std::u32string characters = text::codePoints(word);
    const bool lettersOnly = std::all_of(characters.begin(), characters.end(), text::isLetter);
    if (lettersOnly && text::graphemeCount(word) >= kMinComparedWordCharacters) {
      words.emplace_back(word);
    }
    start = end + 1;
  }
  return words;
}

double pairSimilarity(double distance) {
  if (distance >= kUnrelatedWordDistance) return 0;
  return std::clamp(1 - kWordDistanceSlope * (distance - kSameMeaningWordDistance), 0.0, 1.0);
}

}  // namespace

AppleSemanticMatcher::AppleSemanticMatcher(std::shared_ptr<EmbeddingProvider> embeddings)
    : embeddings_(std::move(embeddings)),
      hasSentenceEmbedding_(embeddings_ && embeddings_->isAvailable()),
      hasWordEmbedding_(embeddings_ && embeddings_->hasWordEmbedding()),
      vectorCache_(kVectorCacheCostLimitBytes) {}

bool AppleSemanticMatcher::hasSentenceEmbedding() const { return hasSentenceEmbedding_; }

std::string AppleSemanticMatcher::normalizeForEmbedding(std::string_view text) {
  const std::u32string characters = text::codePoints(withoutShortExtension(text));
  return text::lowercased(text::utf8(joiningWordPieces(splittingCamelCase(characters))));
}

double AppleSemanticMatcher::similarity(std::string_view query, std::string_view target) const {
  const std::string normalizedQuery = normalizeForEmbedding(query);
  const std::string normalizedTarget = normalizeForEmbedding(target);
  if (normalizedQuery.empty() || normalizedTarget.empty()) return 0;
  if (normalizedQuery == normalizedTarget) return 1.0;
  const double sentence = sentenceScore(normalizedQuery, normalizedTarget);
  if (!hasWordEmbedding_) return sentence;
  return std::max(sentence, wordScore(normalizedQuery, normalizedTarget));
}

double AppleSemanticMatcher::folderSimilarity(std::string_view query,
                                              std::string_view folderName) const {
  const std::string normalizedQuery = normalizeForEmbedding(query);
  const std::string normalizedFolder = normalizeForEmbedding(folderName);
  if (normalizedQuery.empty() || normalizedFolder.empty()) return 0;
  if (normalizedQuery == normalizedFolder) return 1.0;

  std::string subject = text::trimmedWhitespace(removingFolderWords(normalizedQuery));
  if (subject.empty()) subject = normalizedQuery;
  if (subject == normalizedFolder) return 1.0;
  return std::max(similarity(subject, normalizedFolder),
                  similarity(subject, normalizedFolder + std::string(kFolderNameSuffix)));
}

double AppleSemanticMatcher::ocrSimilarity(std::string_view query,
                                           const std::vector<std::string>& ocrTerms,
                                           std::size_t maxTerms) const {
  if (ocrTerms.empty()) return 0;
  std::string joined;
  const std::size_t count = std::min(maxTerms, ocrTerms.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += ' ';
    joined += ocrTerms[i];
  }
  return similarity(query, joined);
}

std::optional<double> AppleSemanticMatcher::wordDistance(std::string_view first,
                                                         std::string_view second) const {
  if (!hasWordEmbedding_) return std::nullopt;
  const std::string firstWord = text::lowercased(first);
  const std::string secondWord = text::lowercased(second);
  std::lock_guard lock(embeddingLock_);
  return embeddings_->wordDistance(firstWord, secondWord);
}

std::vector<std::string> AppleSemanticMatcher::semanticNeighbors(std::string_view word,
                                                                 std::size_t maxCount) const {
  if (!hasWordEmbedding_) return {};
  const std::string lowered = text::lowercased(word);
  std::lock_guard lock(embeddingLock_);
  return embeddings_->nearestWords(lowered, maxCount);
}

void AppleSemanticMatcher::prewarm(const std::vector<std::string>& targets,
                                   std::stop_token stop) const {
  for (const std::string& target : targets) {
    if (stop.stop_requested()) return;
    const std::string normalized = normalizeForEmbedding(target);
    if (normalized.empty()) continue;
    if (!vectorCache_.find(normalized) && hasSentenceEmbedding_) vector(normalized);
    std::this_thread::sleep_for(kPrewarmPause);
  }
}

std::shared_ptr<const VectorBox> AppleSemanticMatcher::vector(
    const std::string& normalizedText) const {
  if (auto cached = vectorCache_.find(normalizedText)) return *cached;
  if (!hasSentenceEmbedding_) return nullptr;
  std::optional<std::vector<double>> values;
  {
    std::lock_guard lock(embeddingLock_);
    values = embeddings_->sentenceVector(normalizedText);
  }
  if (!values) return nullptr;
  auto box = std::make_shared<const VectorBox>(VectorBox{std::move(*values)});
  vectorCache_.insert(normalizedText, box, sizeof(double) * box->values.size());
  return box;
}

double AppleSemanticMatcher::cosineSimilarity(std::span<const double> first,
                                              std::span<const double> second) {
  if (first.empty() || second.empty() || first.size() != second.size()) return 0;
  double dot = 0, firstNorm = 0, secondNorm = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    dot += first[i] * second[i];
    firstNorm += first[i] * first[i];
    secondNorm += second[i] * second[i];
  }
  const double normProduct = std::sqrt(firstNorm) * std::sqrt(secondNorm);
  if (!(normProduct > 0)) return 0;
  return dot / normProduct;
}

double AppleSemanticMatcher::sentenceScore(const std::string& query,
                                           const std::string& target) const {
  const auto queryVector = vector(query);
  const auto targetVector = vector(target);
  if (!queryVector || !targetVector) return 0;
  return std::clamp(cosineSimilarity(queryVector->values, targetVector->values), 0.0, 1.0);
}

double AppleSemanticMatcher::wordScore(const std::string& query, const std::string& target) const {
  const std::vector<std::string> queryWords = comparableWords(query);
  const std::vector<std::string> targetWords = comparableWords(target);
  if (queryWords.empty() || targetWords.empty()) return 0;
  double best = 0;
  std::lock_guard lock(embeddingLock_);
  for (const std::string& queryWord : queryWords) {
    for (const std::string& targetWord : targetWords) {
      best = std::max(best, pairSimilarity(cachedWordDistance(queryWord, targetWord)));
    }
  }
  return kWordScoreFactor * best;
}

// Expects `embeddingLock_` to be held.
double AppleSemanticMatcher::cachedWordDistance(const std::string& queryWord,
                                                const std::string& targetWord) const {
  std::string key;
  key.reserve(queryWord.size() + 1 + targetWord.size());
  key += queryWord;
  key += kUnitSeparator;
  key += targetWord;
  if (const auto found = wordDistanceCache_.find(key); found != wordDistanceCache_.end()) {
    return found->second;
  }
  const double distance = embeddings_->wordDistance(queryWord, targetWord);
  if (wordDistanceCache_.size() > kWordDistanceCacheLimit) wordDistanceCache_.clear();
  wordDistanceCache_.emplace(std::move(key), distance);
  return distance;
}

}  // namespace mivora
