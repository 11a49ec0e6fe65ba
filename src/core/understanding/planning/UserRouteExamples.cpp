#include "core/understanding/planning/UserRouteExamples.h"
#include "platform/FileContents.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/runtime/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

using json = nlohmann::json;

constexpr mode_t kFileMode = 0600;

std::optional<std::string> stringMember(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Other members of an object are ignored, and dropped when the file is written again.
std::optional<std::vector<UserRouteExamples::Stored>> decoded(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_array()) return std::nullopt;
  std::vector<UserRouteExamples::Stored> stored;
  stored.reserve(document.size());
  for (const json& object : document) {
    if (!object.is_object()) return std::nullopt;
    auto text = stringMember(object, "text");
    auto route = stringMember(object, "route");
    if (!text || !route) return std::nullopt;
    stored.push_back({*std::move(text), *std::move(route)});
  }
  return stored;
}

std::string encoded(const std::vector<UserRouteExamples::Stored>& stored) {
  json document = json::array();
  for (const auto& example : stored) {
    document.push_back({{"text", example.text}, {"route", example.route}});
  }
  return document.dump();
}

}  // namespace

UserRouteExamples::UserRouteExamples(std::filesystem::path location,
                                     std::shared_ptr<const Clock> clock)
    : location_(std::move(location)), clock_(std::move(clock)) {}

std::filesystem::path UserRouteExamples::defaultLocation() {
  return paths::dataFolder() / kFileName;
}

std::vector<IntentRouter::Example> UserRouteExamples::load() const {
  std::lock_guard lock(lock_);
  const std::optional<std::vector<Stored>> stored = readStored();
  if (!stored) return {};
  std::vector<IntentRouter::Example> examples;
  examples.reserve(stored->size());
  for (const Stored& example : *stored) {
    if (auto route = enumFromString<IntentRouter::Route>(example.route)) {
      examples.push_back({example.text, *route});
    }
  }
  return examples;
}

std::shared_ptr<IntentRouter> UserRouteExamples::router(
    std::shared_ptr<EmbeddingProvider> embedding) const {
  std::vector<IntentRouter::Example> examples = IntentRouter::bundledExamples();
  std::vector<IntentRouter::Example> learned = load();
  examples.insert(examples.end(), std::make_move_iterator(learned.begin()),
                  std::make_move_iterator(learned.end()));
  return std::make_shared<IntentRouter>(examples, std::move(embedding));
}

void UserRouteExamples::record(std::string_view text, IntentRouter::Route route,
                               IntentRouter& router) {
  if (route == IntentRouter::Route::any || text.empty()) return;
  // Before the duplicate test: the router counts an example it was shown again.
  router.add(text, route);

  std::lock_guard lock(lock_);
  std::optional<std::vector<Stored>> read = readStored();
  if (!read && std::filesystem::exists(location_)) setAsideUnreadableFile();
  std::vector<Stored> stored = read.value_or(std::vector<Stored>{});
  Stored example{std::string(text), std::string(toString(route))};
  if (std::ranges::find(stored, example) != stored.end()) return;
  stored.push_back(std::move(example));
  if (stored.size() > kMaximum) {
    stored.erase(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(kMaximum));
  }

  std::string contents;
  try {
    contents = encoded(stored);
  } catch (const json::exception&) {
    return;  // text that is not UTF-8: learned for this run only
  }
  // A failed write leaves the previous file in place; the router has learned the example.
  static_cast<void>(AtomicFile::write(location_, contents, kFileMode));
}

// A file that cannot be read is kept under another name rather than replaced, so the
// examples it holds can still be recovered by hand.
void UserRouteExamples::setAsideUnreadableFile() const {
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         clock_->now().time_since_epoch()).count();
  std::error_code ignored;
  std::filesystem::rename(location_, location_.string() + ".corrupt-" + std::to_string(stamp), ignored);
}

std::optional<std::vector<UserRouteExamples::Stored>> UserRouteExamples::readStored() const {
  const std::optional<std::string> contents = fileContents(location_);
  if (!contents) return std::nullopt;
  return decoded(*contents);
}

}  // namespace mivora
