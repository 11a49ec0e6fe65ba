#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"

namespace mivora {

class UserSettings;

// The gatekeeper for any request that would describe the user's results to a model service
// off the machine: which results may be described, their redacted and shortened facts, and a
// record of the last request for the user to inspect. Every operation may be called from any
// thread; only the last-request record is shared, behind its own lock.
namespace CloudDisclosure {

struct Options {
  bool namesOnly = false;  // describe results by kind, name and age only
  bool neverSendClipboard = false;
  bool neverSendWindowTitles = false;
  IndexPolicy policy;
  std::string homePath;  // replaced by "~" in described paths

  static Options fromSettings(const UserSettings& settings);
};

struct RequestSummary {
  struct Item {
    std::string kind;  // "item" when the request gave none
    std::string name;
    std::optional<std::string> place;  // the described path, else the described context
    std::optional<std::string> age;    // without "Date: "

    friend bool operator==(const Item&, const Item&) = default;
  };

  Date date;
  std::string query;
  std::vector<Item> items;
  std::optional<std::string> frontmostApp;

  friend bool operator==(const RequestSummary&, const RequestSummary&) = default;
};

struct LastRequest {
  Date date;
  std::string text;  // the request as pretty-printed JSON with sorted keys

  friend bool operator==(const LastRequest&, const LastRequest&) = default;
};

using Description = std::map<std::string, std::string>;
// From an age in days to the text describing it.
using RecencyText = std::function<std::string(double ageDays)>;

bool isAllowed(const SearchCandidate& candidate, const Options& options);

// The redacted facts of one candidate. Does not ask `isAllowed`: callers filter first.
Description describe(const SearchCandidate& candidate, Date referenceDate, const Options& options,
                     const RecencyText& recency);

// E-mail addresses, long mixed tokens and long numbers redacted, then cut to `limit`
// characters with "…".
std::string scrub(std::string_view text, std::size_t limit);

// Home folders collapsed to "~", only the last `keepingFolders` components kept.
std::string location(std::string_view path, const Options& options, std::size_t keepingFolders);

// The host of an address; a text without a scheme is read as an https address.
std::optional<std::string> host(const std::optional<std::string>& address);

// Records the request (a JSON object with "query", "frontmost_app" and "candidates" in the
// form `describe` produces) as made at `now`. A request that cannot be serialised leaves the
// previous record.
void recordLastRequest(const nlohmann::json& state, Date now);
std::optional<LastRequest> lastRequest();
std::optional<RequestSummary> lastSummary();
void clearLastRequest();

}  // namespace CloudDisclosure
}  // namespace mivora
