#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/understanding/MivoraPlan.h"
#include "platform/EmbeddingProvider.h"

namespace mivora {

// The learned classifier of query understanding: given the delexicalised text of a query
// ("open FILENAME in APP"), a probability for each route and the routes ranked best first.
//
// It keeps one list of labelled examples and two models over it: a naive-Bayes word model
// over the unigrams and bigrams of the examples, and a nearest-example model over sentence
// embeddings, which takes part only once `prepareEmbeddings()` has built its example matrix
// from a working embedding. Without one (the case on Linux) the word model decides alone.
//
// Every operation may be called from any thread. `lock_` guards the examples and both
// models; `embeddingLock_` serialises the embedding, which is never called with `lock_` held.
class IntentRouter {
 public:
  using Route = MivoraPlan::Route;
  using RouteScores = std::map<Route, double>;

  struct Example {
    std::string text;
    Route route = Route::any;
    friend bool operator==(const Example&, const Example&) = default;
  };

  struct RankedRoute {
    Route route = Route::any;
    double probability = 0;
    friend bool operator==(const RankedRoute&, const RankedRoute&) = default;
  };

  struct Prediction {
    Route route = Route::any;         // the best route; any when nothing was ranked
    double probability = 0;           // the best route's probability; 0 when nothing was ranked
    std::vector<RankedRoute> ranked;  // every route that received a probability, best first

    // The second entry of `ranked`, if there is one.
    std::optional<RankedRoute> runnerUp() const;
    friend bool operator==(const Prediction&, const Prediction&) = default;
  };

  // The weight of the nearest-example model in the blend; the word model gets the rest.
  static constexpr double kDefaultEmbeddingWeight = 0.5;
  // Additive smoothing of the word model's feature counts.
  static constexpr double kFeatureSmoothing = 0.5;
  static constexpr double kWordTemperature = 1.0;
  static constexpr double kNearestTemperature = 0.05;
  // A route's nearest-example score is the mean of its best this many similarities.
  static constexpr std::size_t kNearestExamplesPerRoute = 3;

  // Learns the examples in order, as `add` does. `embedding` is the sentence embedding of the
  // nearest-example model; none, or one that reports itself unavailable, leaves the router on
  // its word model for good. The program's router, over the bundle's examples and the user's
  // learned ones, is `UserRouteExamples::router`.
  IntentRouter(const std::vector<Example>& examples, std::shared_ptr<EmbeddingProvider> embedding);

  IntentRouter(const IntentRouter&) = delete;
  IntentRouter& operator=(const IntentRouter&) = delete;

  // Learns one example. The text is trimmed of spaces and tabs; nothing is learned when
  // nothing is left. Duplicates are counted again.
  void add(std::string_view text, Route route);

  // Builds the example matrix of the nearest-example model from all current examples.
  // Slow (one embedding per example): callers run it off the main thread. An example learned
  // while it runs has no matrix row until the matrix is prepared again.
  void prepareEmbeddings();

  Prediction predict(std::string_view text) const;

  // Whether the nearest-example model takes part in predictions.
  bool isEmbeddingReady() const;

  // Any thread, without a lock.
  double embeddingWeight() const { return embeddingWeight_.load(std::memory_order_relaxed); }
  void setEmbeddingWeight(double weight) {
    embeddingWeight_.store(weight, std::memory_order_relaxed);
  }

  // The examples of the bundle's "lexicon/routes.json"; none when the file is missing or
  // cannot be decoded.
  static std::vector<Example> bundledExamples();

  // The examples of a routes document: {"routes": {"<route>": ["<example>", …], …}, …}, in
  // the object's key order and each array's order. Routes that are not route names are
  // skipped with their examples; other keys are ignored. A text that is not JSON, lacks
  // "routes", or has a value of another shape gives no examples at all.
  static std::vector<Example> decodeExamples(std::string_view json);

  // The word model's features of a text: its tokens (split at U+0020 only) followed by the
  // bigrams of the token sequence framed by "<s>" and "</s>". A token of 3 or more letters
  // that upper-casing leaves unchanged (the placeholders) stays as it is; every other token is
  // lower-cased.
  static std::vector<std::string> features(std::string_view text);

  // The text handed to the sentence embedding: each placeholder token replaced by a sample
  // word ("APP" by "application"), tokens joined by single spaces.
  static std::string embeddingText(std::string_view text);

  // exp((score − best) / temperature), normalised to sum 1; empty for empty scores.
  static RouteScores softmax(const RouteScores& scores, double temperature);

 private:
  using FeatureCounts = std::unordered_map<std::string, double>;

  // A unit-length single-precision vector of the text, or nothing when there is no embedding
  // or it cannot place the text. Takes `embeddingLock_`.
  std::optional<std::vector<float>> embed(std::string_view text) const;
  // Caller holds lock_.
  RouteScores bayesProbabilities(const std::vector<std::string>& features) const;
  // Caller holds lock_.
  RouteScores nearestProbabilities(const std::vector<float>& query) const;
  RouteScores blended(std::string_view text, const RouteScores& wordProbabilities) const;

  mutable std::mutex lock_;
  std::vector<Example> examples_;                 // guarded by lock_
  std::map<Route, FeatureCounts> featureCounts_;  // guarded by lock_
  std::map<Route, double> totalCounts_;           // guarded by lock_
  std::unordered_set<std::string> vocabulary_;    // guarded by lock_
  std::vector<float> exampleMatrix_;              // guarded by lock_; row-major, dimension_ wide
  std::vector<Route> exampleRoutes_;              // guarded by lock_; one per matrix row
  std::size_t dimension_ = 0;                     // guarded by lock_
  bool embeddingsReady_ = false;                  // guarded by lock_

  const std::shared_ptr<EmbeddingProvider> embedding_;  // used under embeddingLock_ only
  mutable std::mutex embeddingLock_;
  std::atomic<double> embeddingWeight_{kDefaultEmbeddingWeight};
};

}  // namespace mivora
