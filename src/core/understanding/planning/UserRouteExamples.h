#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/understanding/planning/IntentRouter.h"

namespace mivora {

// The routing examples the user's choices taught the intent router, kept across launches in
// one file, "router-examples.json" in the data folder: a JSON array of {"text", "route"}
// objects, oldest first, at most `kMaximum` of them, each (text, route) pair once, written
// atomically with mode 0600. The store keeps no copy in memory; the file is its only state.
class UserRouteExamples {
 public:
  struct Stored {
    std::string text;   // exactly as recorded, not trimmed
    std::string route;  // a route name; kept as read, even when it names no route
    friend bool operator==(const Stored&, const Stored&) = default;
  };

  static constexpr std::size_t kMaximum = 2000;
  static constexpr std::string_view kFileName = "router-examples.json";

  // Nothing is read or created here. `clock` dates an unreadable file set aside. The program's
  // store is at `defaultLocation()`.
  UserRouteExamples(std::filesystem::path location, std::shared_ptr<const Clock> clock);

  static std::filesystem::path defaultLocation();

  const std::filesystem::path& location() const { return location_; }

  // The stored examples in file order, those with unknown route names left out; empty when
  // the file is missing, unreadable or not an array of objects with string members "text" and
  // "route". Any thread.
  std::vector<IntentRouter::Example> load() const;

  // A router that has learned the bundle's examples, then the examples stored here, with the
  // nearest-example model over `embedding`. Slow: reads the bundle and the file.
  std::shared_ptr<IntentRouter> router(std::shared_ptr<EmbeddingProvider> embedding) const;

  // Teaches the router the example at once, then appends it to the file unless the file
  // already holds the same text with the same route, dropping the oldest beyond `kMaximum`.
  // Route any and an empty text change nothing. Never fails: when the file cannot be written
  // the example stays learned for this run only. Any thread; callers do not wait for it on
  // the main thread.
  void record(std::string_view text, IntentRouter::Route route, IntentRouter& router);

 private:
  // Caller holds lock_. Nothing when the file cannot be read or decoded.
  void setAsideUnreadableFile() const;
  std::optional<std::vector<Stored>> readStored() const;

  const std::filesystem::path location_;
  const std::shared_ptr<const Clock> clock_;
  // Serialises every read and every read-modify-write of the file, so two recordings never
  // lose one another's example. Never held while the router is called.
  mutable std::mutex lock_;
};

}  // namespace mivora
