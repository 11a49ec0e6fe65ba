#include "core/understanding/analysis/QueryLexicon.h"
#include "platform/FileContents.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/model/MivoraResources.h"
#include "core/runtime/Fatal.h"

namespace mivora {
namespace {

using nlohmann::json;

constexpr const char* kInvalidLexicon = "lexicon/query-words.json is missing or invalid";

enum class Presence { required, optional };

[[noreturn]] void reject(std::string_view key, std::string_view problem) {
  throw QueryLexicon::DecodingError(std::string(key) + ": " + std::string(problem));
}

// The key's value, or nothing for an absent or null optional key.
const json* valueOf(const json& document, std::string_view key, Presence presence) {
  const auto found = document.find(key);
  if (found == document.end() || found->is_null()) {
    if (presence == Presence::required) reject(key, "required key is missing or null");
    return nullptr;
  }
  return &*found;
}

const std::string& wordIn(const json& value, std::string_view key) {
  if (!value.is_string()) reject(key, "expected a string, found " + std::string(value.type_name()));
  return value.get_ref<const std::string&>();
}

void requireShape(const json& value, bool matches, std::string_view key, std::string_view shape) {
  if (!matches) reject(key, "expected " + std::string(shape) + ", found " + value.type_name());
}

void read(const json& document, std::string_view key, Presence presence,
          QueryLexicon::WordSet& field) {
  const json* value = valueOf(document, key, presence);
  if (!value) return;
  requireShape(*value, value->is_array(), key, "a list of words");
  for (const json& word : *value) field.insert(wordIn(word, key));
}

void read(const json& document, std::string_view key, Presence presence,
          QueryLexicon::WordMap& field) {
  const json* value = valueOf(document, key, presence);
  if (!value) return;
  requireShape(*value, value->is_object(), key, "a map of words");
  for (const auto& [word, meaning] : value->items()) field.emplace(word, wordIn(meaning, key));
}

void read(const json& document, std::string_view key, Presence presence,
          QueryLexicon::WordListMap& field) {
  const json* value = valueOf(document, key, presence);
  if (!value) return;
  requireShape(*value, value->is_object(), key, "a map of word lists");
  for (const auto& [word, list] : value->items()) {
    requireShape(list, list.is_array(), key, "a list of words for \"" + word + "\"");
    auto& words = field[word];
    words.reserve(list.size());
    for (const json& entry : list) words.push_back(wordIn(entry, key));
  }
}

// The word list a format object holds under `member`.
std::vector<std::string> wordsIn(const json& format, std::string_view member,
                                 std::string_view key) {
  const auto found = format.find(member);
  if (found == format.end() || !found->is_array()) {
    reject(key, "expected a list of words as \"" + std::string(member) + "\"");
  }
  std::vector<std::string> words;
  for (const json& entry : *found) words.push_back(wordIn(entry, key));
  return words;
}

void read(const json& document, std::string_view key, Presence presence,
          QueryLexicon::FormatMap& field) {
  const json* value = valueOf(document, key, presence);
  if (!value) return;
  requireShape(*value, value->is_object(), key, "a map of formats");
  for (const auto& [name, format] : value->items()) {
    requireShape(format, format.is_object(), key, "a format for \"" + name + "\"");
    const auto kind = format.find("kind");
    if (kind == format.end()) reject(key, "expected a kind for \"" + name + "\"");
    field[name] = {.kind = wordIn(*kind, key),
                   .words = wordsIn(format, "words", key),
                   .extensions = wordsIn(format, "extensions", key)};
  }
}

json parsed(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& error) {
    throw QueryLexicon::DecodingError(error.what());
  }
}

std::optional<QueryLexicon> readFromBundle(const MivoraResources::Bundle& bundle) {
  const auto location = bundle.url("query-words", "json", "lexicon");
  if (!location) return std::nullopt;
  const auto contents = fileContents(*location);
  if (!contents) return std::nullopt;
  try {
    return QueryLexicon::decode(*contents);
  } catch (const QueryLexicon::DecodingError&) {
    return std::nullopt;
  }
}

// Readers take the lexicon without a lock, so every instance ever installed is kept for the
// life of the program; only tests install more than one.
std::mutex sharedMutex;
std::atomic<const QueryLexicon*> sharedLexicon{nullptr};
std::vector<std::unique_ptr<const QueryLexicon>> installedLexicons;  // guarded by sharedMutex

const QueryLexicon& install(QueryLexicon lexicon) {  // caller holds sharedMutex
  installedLexicons.push_back(std::make_unique<const QueryLexicon>(std::move(lexicon)));
  const QueryLexicon* installed = installedLexicons.back().get();
  sharedLexicon.store(installed, std::memory_order_release);
  return *installed;
}

}  // namespace

QueryLexicon QueryLexicon::decode(std::string_view text) {
  const json document = parsed(text);
  if (!document.is_object()) throw DecodingError("the lexicon is not a JSON object");
  constexpr Presence required = Presence::required;
  constexpr Presence optional = Presence::optional;
  QueryLexicon lexicon;
  read(document, "functionWords", required, lexicon.functionWords);
  read(document, "requestWords", required, lexicon.requestWords);
  read(document, "taskVerbs", required, lexicon.taskVerbs);
  read(document, "activityWords", required, lexicon.activityWords);
  read(document, "codeGrammarWords", required, lexicon.codeGrammarWords);
  read(document, "roleWords", required, lexicon.roleWords);
  read(document, "openWithMarkers", required, lexicon.openWithMarkers);
  read(document, "sourceMarkers", required, lexicon.sourceMarkers);
  read(document, "relations", required, lexicon.relations);
  read(document, "orderingWords", required, lexicon.orderingWords);
  read(document, "deixisWords", required, lexicon.deixisWords);
  read(document, "kinds", required, lexicon.kinds);
  read(document, "kindWordsKeptAsKeywords", required, lexicon.kindWordsKeptAsKeywords);
  read(document, "genericFileWords", required, lexicon.genericFileWords);
  read(document, "webWords", required, lexicon.webWords);
  read(document, "calendarWords", optional, lexicon.calendarWords);
  read(document, "calendarQuestions", optional, lexicon.calendarQuestions);
  read(document, "terminalWords", optional, lexicon.terminalWords);
  read(document, "appSources", optional, lexicon.appSources);
  read(document, "sourceOnlyApps", optional, lexicon.sourceOnlyApps);
  read(document, "standardFolders", required, lexicon.standardFolders);
  read(document, "webTLDs", required, lexicon.webTLDs);
  read(document, "kindContextWords", required, lexicon.kindContextWords);
  read(document, "appContextWords", required, lexicon.appContextWords);
  read(document, "webContentHosts", required, lexicon.webContentHosts);
  read(document, "perceptionWords", required, lexicon.perceptionWords);
  read(document, "eventWords", required, lexicon.eventWords);
  read(document, "clipboardWords", required, lexicon.clipboardWords);
  read(document, "tabWords", required, lexicon.tabWords);
  read(document, "windowWords", optional, lexicon.windowWords);
  read(document, "messageWords", optional, lexicon.messageWords);
  read(document, "recentUseWords", required, lexicon.recentUseWords);
  read(document, "projectLanguages", optional, lexicon.projectLanguages);
  read(document, "fileFormats", optional, lexicon.fileFormats);
  return lexicon;
}

const QueryLexicon& QueryLexicon::shared() {
  if (const QueryLexicon* lexicon = sharedLexicon.load(std::memory_order_acquire)) return *lexicon;
  // Located before the lock: a missing bundle is fatal in its own right.
  const MivoraResources::Bundle bundle = MivoraResources::bundle();
  std::unique_lock lock(sharedMutex);
  if (const QueryLexicon* lexicon = sharedLexicon.load(std::memory_order_acquire)) return *lexicon;
  auto lexicon = readFromBundle(bundle);
  if (!lexicon) {
    lock.unlock();  // the application's fatal handler ends the program
    fatal(kInvalidLexicon);
  }
  return install(*std::move(lexicon));
}

void QueryLexicon::setShared(std::optional<QueryLexicon> lexicon) {
  std::lock_guard lock(sharedMutex);
  if (lexicon) {
    install(*std::move(lexicon));
  } else {
    sharedLexicon.store(nullptr, std::memory_order_release);
  }
}

}  // namespace mivora
