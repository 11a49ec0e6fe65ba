#include "core/understanding/planning/OnDevicePlanner.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace mivora {
namespace {

constexpr const char* kPeopleDescription =
    "Names of people the query is about, copied exactly as typed. Empty if there are none.";
constexpr const char* kNamesDescription =
    "Single lowercase words a programmer would put in function or class names for this "
    "concept, for example signin, authenticate, token. Not words from the query.";

// The texts of a list answer; nothing when the field is missing or holds anything else.
std::optional<std::vector<std::string>> textList(const nlohmann::json& answer, const char* field) {
  if (!answer.is_object() || !answer.contains(field) || !answer[field].is_array()) {
    return std::nullopt;
  }
  std::vector<std::string> texts;
  for (const auto& item : answer[field]) {
    if (!item.is_string()) return std::nullopt;
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace

OnDevicePlanner::OnDevicePlanner(std::shared_ptr<LanguageModelService> service,
                                 std::chrono::milliseconds bound)
    : service_(std::move(service)), bound_(bound) {}

bool OnDevicePlanner::isAvailable() const { return service_ && service_->isAvailable(); }

nlohmann::ordered_json OnDevicePlanner::peopleSchema() {
  return {{"type", "object"},
          {"properties",
           {{"people", {{"type", "array"}, {"items", {{"type", "string"}}},
                        {"description", kPeopleDescription}}}}},
          {"required", {"people"}}};
}

nlohmann::ordered_json OnDevicePlanner::vocabularySchema() {
  return {{"type", "object"},
          {"properties",
           {{"names", {{"type", "array"}, {"items", {{"type", "string"}}},
                       {"minItems", kVocabularySize}, {"maxItems", kVocabularySize},
                       {"description", kNamesDescription}}}}},
          {"required", {"names"}}};
}

std::optional<QueryPlan> OnDevicePlanner::propose(std::string_view query, QueryPlan::Source source,
                                                  std::stop_token stop) {
  const bool aboutPeople =
      source == QueryPlan::Source::mail || source == QueryPlan::Source::messages;
  if ((!aboutPeople && source != QueryPlan::Source::code) || !isAvailable()) return std::nullopt;
  GuidedRequest request;
  request.prompt = aboutPeople ? std::string(query) : kVocabularyPromptPrefix + std::string(query);
  request.schema = aboutPeople ? peopleSchema() : vocabularySchema();
  const auto session =
      service_->makeSession(aboutPeople ? kPeopleInstructions : kVocabularyInstructions);
  if (!session) return std::nullopt;
  const auto answer = raced(*session, request, std::move(stop));
  if (!answer) return std::nullopt;
  const auto texts = textList(*answer, aboutPeople ? "people" : "names");
  if (!texts) return std::nullopt;
  QueryPlan proposal;
  (aboutPeople ? proposal.people : proposal.relatedTerms) = *texts;
  return proposal;
}

void OnDevicePlanner::prewarm() {
  if (!isAvailable()) return;
  if (const auto session = service_->makeSession("")) session->prewarm();
}

std::optional<nlohmann::json> OnDevicePlanner::raced(LanguageModelSession& session,
                                                     const GuidedRequest& request,
                                                     std::stop_token stop) const {
  std::mutex mutex;
  std::condition_variable_any finished;
  bool done = false;
  std::optional<nlohmann::json> answer;
  std::stop_source cancel;
  {
    // Joined before the locals it uses go: the request ends once it is cancelled.
    std::jthread asking([&] {
      auto reply = session.respond(request, cancel.get_token());
      std::lock_guard lock(mutex);
      answer = std::move(reply);
      done = true;
      finished.notify_all();
    });
    std::unique_lock lock(mutex);
    const bool inTime = finished.wait_for(lock, stop, bound_, [&] { return done; });
    if (!inTime) {
      answer.reset();
      cancel.request_stop();
    }
    lock.unlock();
    asking.join();
    if (!inTime) return std::nullopt;
  }
  return answer;
}

}  // namespace mivora
