#include "core/understanding/planning/IntentRouter.h"
#include "platform/FileContents.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ranges>

#include "core/model/MivoraResources.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using json = nlohmann::json;
using Route = IntentRouter::Route;

constexpr std::string_view kStartMarker = "<s>";
constexpr std::string_view kEndMarker = "</s>";
constexpr std::size_t kMinimumVerbatimLength = 3;

struct Placeholder {
  std::string_view token;
  std::string_view sampleWord;
};

// Sentence embeddings know ordinary words, not our placeholders: each is embedded as a word of
// its kind.
constexpr Placeholder kPlaceholderSamples[] = {
    {"APP", "application"},     {"BROWSER", "browser"},     {"TIME", "yesterday"},
    {"SYMBOL", "functionName"}, {"FILENAME", "report.txt"}, {"PERSON", "John"},
};

std::vector<std::string_view> spaceSeparatedTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

bool isAscii(std::string_view token) {
  return std::ranges::all_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most tokens are ASCII; they skip the Unicode case mapping.
bool keepsLetterCase(std::string_view token) {
  if (isAscii(token)) {
    return token.size() >= kMinimumVerbatimLength &&
           std::ranges::all_of(token, [](char c) { return c >= 'A' && c <= 'Z'; });
  }
  if (text::graphemeCount(token) < kMinimumVerbatimLength) return false;
  const std::u32string points = text::codePoints(token);
  if (!std::ranges::all_of(points, [](char32_t point) { return text::isLetter(point); })) {
    return false;
  }
  icu::UnicodeString upper = text::toUnicode(token);
  upper.toUpper(icu::Locale::getRoot());
  return text::toUtf8(upper) == token;
}

std::string normalizedToken(std::string_view token) {
  if (keepsLetterCase(token)) return std::string(token);
  if (!isAscii(token)) return text::lowercased(token);
  std::string lower(token);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Tabs and the Unicode space separators, but not line breaks.
bool isHorizontalSpace(char32_t point) {
  constexpr char32_t kTab = U'\t';
  const bool isLineBreak = (point >= U'\n' && point <= U'\r') || point == U'\u0085' ||
                           point == U'\u2028' || point == U'\u2029';
  return point == kTab || (text::isWhitespace(point) && !isLineBreak);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  std::u32string points = text::codePoints(text);
  const auto first = std::ranges::find_if_not(points, isHorizontalSpace);
  const auto last = std::find_if_not(points.rbegin(), points.rend(), isHorizontalSpace).base();
  if (first >= last) return {};
  return text::utf8(std::u32string_view(&*first, static_cast<std::size_t>(last - first)));
}

// The example texts of one route, or nothing when the value is not an array of strings.
std::optional<std::vector<std::string>> routeTexts(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const json& text : value) {
    if (!text.is_string()) return std::nullopt;
    texts.push_back(text.get<std::string>());
  }
  return texts;
}

}  // namespace

std::optional<IntentRouter::RankedRoute> IntentRouter::Prediction::runnerUp() const {
  if (ranked.size() < 2) return std::nullopt;
  return ranked[1];
}

IntentRouter::IntentRouter(const std::vector<Example>& examples,
                           std::shared_ptr<EmbeddingProvider> embedding)
    : embedding_(embedding && embedding->isAvailable() ? std::move(embedding) : nullptr) {
  for (const Example& example : examples) add(example.text, example.route);
}

void IntentRouter::add(std::string_view text, Route route) {
  std::string trimmed = trimmedSpacesAndTabs(text);
  if (trimmed.empty()) return;
  const std::vector<std::string> exampleFeatures = features(trimmed);

  // Embedding is slow, so it runs between two short holds of the lock rather than under it.
  bool ready = false;
  {
    std::lock_guard lock(lock_);
    ready = embeddingsReady_;
  }
  const std::optional<std::vector<float>> vector =
      ready ? embed(trimmed) : std::optional<std::vector<float>>();

  std::lock_guard lock(lock_);
  FeatureCounts& counts = featureCounts_[route];
  double& total = totalCounts_[route];
  for (const std::string& feature : exampleFeatures) {
    counts[feature] += 1;
    total += 1;
    vocabulary_.insert(feature);
  }
  if (embeddingsReady_ && vector && vector->size() == dimension_) {
    exampleMatrix_.insert(exampleMatrix_.end(), vector->begin(), vector->end());
    exampleRoutes_.push_back(route);
  }
  examples_.push_back({std::move(trimmed), route});
}

void IntentRouter::prepareEmbeddings() {
  std::vector<Example> examples;
  {
    std::lock_guard lock(lock_);
    examples = examples_;
  }
  std::vector<std::pair<std::vector<float>, Route>> embedded;
  embedded.reserve(examples.size());
  for (const Example& example : examples) {
    if (auto vector = embed(example.text)) embedded.emplace_back(*std::move(vector), example.route);
  }

  const std::size_t dimension = embedded.empty() ? 0 : embedded.front().first.size();
  std::vector<float> matrix;
  std::vector<Route> routes;
  matrix.reserve(embedded.size() * dimension);
  for (const auto& [vector, route] : embedded) {
    if (vector.size() != dimension) continue;
    matrix.insert(matrix.end(), vector.begin(), vector.end());
    routes.push_back(route);
  }

  std::lock_guard lock(lock_);
  dimension_ = dimension;
  exampleMatrix_ = std::move(matrix);
  exampleRoutes_ = std::move(routes);
  embeddingsReady_ = embedding_ != nullptr && dimension_ > 0;
}

IntentRouter::Prediction IntentRouter::predict(std::string_view text) const {
  const std::vector<std::string> queryFeatures = features(text);
  RouteScores wordProbabilities;
  bool ready = false;
  {
    std::lock_guard lock(lock_);
    wordProbabilities = bayesProbabilities(queryFeatures);
    ready = embeddingsReady_;
  }
  const RouteScores probabilities = ready ? blended(text, wordProbabilities) : wordProbabilities;

  Prediction prediction;
  prediction.ranked.reserve(probabilities.size());
  for (const auto& [route, probability] : probabilities) {
    prediction.ranked.push_back({route, probability});
  }
  std::ranges::stable_sort(prediction.ranked, std::ranges::greater{}, &RankedRoute::probability);
  if (!prediction.ranked.empty()) {
    prediction.route = prediction.ranked.front().route;
    prediction.probability = prediction.ranked.front().probability;
  }
  return prediction;
}

bool IntentRouter::isEmbeddingReady() const {
  std::lock_guard lock(lock_);
  return embeddingsReady_;
}

std::vector<IntentRouter::Example> IntentRouter::bundledExamples() {
  const auto location = MivoraResources::bundle().url("routes", "json", "lexicon");
  if (!location) return {};
  const auto contents = fileContents(*location);
  return contents ? decodeExamples(*contents) : std::vector<Example>{};
}

std::vector<IntentRouter::Example> IntentRouter::decodeExamples(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return {};
  const auto routes = document.find("routes");
  if (routes == document.end() || !routes->is_object()) return {};
  std::vector<Example> examples;
  for (const auto& [name, value] : routes->items()) {
    // One malformed entry, even under an unknown route, makes the whole file unusable.
    std::optional<std::vector<std::string>> texts = routeTexts(value);
    if (!texts) return {};
    const std::optional<Route> route = enumFromString<Route>(name);
    if (!route) continue;
    for (std::string& example : *texts) examples.push_back({std::move(example), *route});
  }
  return examples;
}

std::vector<std::string> IntentRouter::features(std::string_view text) {
  const std::vector<std::string_view> tokens = spaceSeparatedTokens(text);
  std::vector<std::string> result;
  result.reserve(2 * tokens.size() + 1);
  for (std::string_view token : tokens) result.push_back(normalizedToken(token));

  std::string previous(kStartMarker);
  const std::size_t unigramCount = result.size();
  for (std::size_t i = 0; i < unigramCount; ++i) {
    std::string bigram = previous + ' ' + result[i];
    previous = result[i];
    result.push_back(std::move(bigram));
  }
  result.push_back(previous + ' ' + std::string(kEndMarker));
  return result;
}

std::string IntentRouter::embeddingText(std::string_view text) {
  std::string result;
  for (std::string_view token : spaceSeparatedTokens(text)) {
    const auto sample = std::ranges::find(kPlaceholderSamples, token, &Placeholder::token);
    if (!result.empty()) result += ' ';
    result += sample == std::end(kPlaceholderSamples) ? token : sample->sampleWord;
  }
  return result;
}

IntentRouter::RouteScores IntentRouter::softmax(const RouteScores& scores, double temperature) {
  if (scores.empty()) return {};
  const double best = std::ranges::max(scores | std::views::values);
  RouteScores result;
  double sum = 0;
  for (const auto& [route, score] : scores) {
    const double weight = std::exp((score - best) / temperature);
    result.emplace(route, weight);
    sum += weight;
  }
  for (auto& probability : result | std::views::values) probability /= sum;
  return result;
}

std::optional<std::vector<float>> IntentRouter::embed(std::string_view text) const {
  std::optional<std::vector<double>> components;
  {
    std::lock_guard lock(embeddingLock_);
    if (!embedding_) return std::nullopt;
    components = embedding_->sentenceVector(embeddingText(text));
  }
  if (!components) return std::nullopt;

  std::vector<float> vector(components->begin(), components->end());
  float squaredLength = 0;
  for (float component : vector) squaredLength += component * component;
  // Also rejects NaN and infinite components, which would poison every similarity.
  if (!(squaredLength > 0) || !std::isfinite(squaredLength)) return std::nullopt;
  const float scale = 1.0F / std::sqrt(squaredLength);
  for (float& component : vector) component *= scale;
  return vector;
}

IntentRouter::RouteScores IntentRouter::bayesProbabilities(
    const std::vector<std::string>& queryFeatures) const {
  const double vocabularySize = static_cast<double>(std::max<std::size_t>(vocabulary_.size(), 1));
  RouteScores scores;
  for (const auto& [route, counts] : featureCounts_) {
    const auto total = totalCounts_.find(route);
    const double denominator =
        (total == totalCounts_.end() ? 0 : total->second) + kFeatureSmoothing * vocabularySize;
    double score = 0;
    for (const std::string& feature : queryFeatures) {
      if (!vocabulary_.contains(feature)) continue;
      const auto count = counts.find(feature);
      const double seen = count == counts.end() ? 0 : count->second;
      score += std::log((seen + kFeatureSmoothing) / denominator);
    }
    scores.emplace(route, score);
  }
  return softmax(scores, kWordTemperature);
}

IntentRouter::RouteScores IntentRouter::nearestProbabilities(
    const std::vector<float>& query) const {
  if (query.size() != dimension_ || exampleRoutes_.empty()) return {};
  std::map<Route, std::vector<float>> similarities;
  for (std::size_t row = 0; row < exampleRoutes_.size(); ++row) {
    const float* rowStart = exampleMatrix_.data() + row * dimension_;
    float similarity = 0;
    for (std::size_t column = 0; column < dimension_; ++column) {
      similarity += rowStart[column] * query[column];
    }
    similarities[exampleRoutes_[row]].push_back(similarity);
  }

  RouteScores means;
  for (auto& [route, values] : similarities) {
    const std::size_t count = std::min(kNearestExamplesPerRoute, values.size());
    std::partial_sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                      values.end(), std::greater<>{});
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    means.emplace(route, sum / static_cast<double>(count));
  }
  return softmax(means, kNearestTemperature);
}

IntentRouter::RouteScores IntentRouter::blended(std::string_view text,
                                                const RouteScores& wordProbabilities) const {
  const std::optional<std::vector<float>> query = embed(text);
  if (!query) return wordProbabilities;
  RouteScores nearest;
  {
    std::lock_guard lock(lock_);
    nearest = nearestProbabilities(*query);
  }
  const double weight = embeddingWeight();
  const auto probabilityIn = [](const RouteScores& scores, Route route) {
    const auto found = scores.find(route);
    return found == scores.end() ? 0.0 : found->second;
  };
  RouteScores result;
  for (Route route : allCases<Route>()) {
    if (route == Route::any) continue;
    result[route] = weight * probabilityIn(nearest, route) +
                    (1 - weight) * probabilityIn(wordProbabilities, route);
  }
  // Only the word model knows examples filed under any; its value is kept as it is.
  if (const auto any = wordProbabilities.find(Route::any); any != wordProbabilities.end()) {
    result[Route::any] = any->second;
  }
  return result;
}

}  // namespace mivora
