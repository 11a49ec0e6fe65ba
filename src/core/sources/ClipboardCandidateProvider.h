#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/capture/CapturePrivacyGate.h"
#include "core/model/ClipboardEntry.h"
#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/MainLoop.h"
#include "core/sources/ClipboardSampleRequester.h"
#include "platform/WindowDocuments.h"

namespace mivora {

class Clock;
class FrontmostApp;
class MivoraDataStore;
class Pasteboard;
class PasteboardReader;
class RelativeDateFormatter;
class UserSettings;

// The clipboard history: watches the desktop's pasteboard for plain text the user copies,
// keeps it in the data store, and offers the newest copies as search candidates.
//
// The main thread only notices a change and decides what is known at the moment of the copy
// (the window in front, its application); the copy itself is taken in away from it (read, its
// text checked and kept), one copy at a time, so that a copy of many megabytes leaves the
// panel answering. A newer copy wins: a change made meanwhile abandons the intake still running,
// and is looked at once that intake has ended; as the pasteboard holds only its newest copy,
// several such changes are one.
//
// Copies that another application marks as secret, generated or transient are never kept, nor
// copies made while a window that activity capture keeps out is in front.
// Like the other sources it does not match the query: every kept copy is offered with a local
// score of 0 and ranking does the matching. It reads the pasteboard, settings, data store,
// clock and front application it is given.
//
// Must be owned by a `std::shared_ptr`: the poll holds it weakly.
class ClipboardCandidateProvider
    : public std::enable_shared_from_this<ClipboardCandidateProvider> {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{800};
  // A test of the running program may shorten the poll with this variable, in milliseconds
  // (1 to 800); it is no setting of the user's.
  static constexpr std::string_view kPollIntervalVariable = "MIVORA_CLIPBOARD_POLL_INTERVAL_MS";
  static constexpr std::size_t kMaxEntries = 100;
  static constexpr std::size_t kTitleLength = 60;  // user-perceived characters before "…"
  // A candidate carries this many characters (code points) of its copy at most: what a search
  // reads, matches and shows of it. A longer copy (a log file) is found by the words of its
  // opening and still pasted back whole (`wholeContent`).
  // The data store keeps this opening of each copy beside it.
  static constexpr std::size_t kSearchedCharacters = ClipboardEntry::kOpeningCharacters;

  // The gate tells the applications and window titles whose copies are not kept.
  using Gate = std::function<const CapturePrivacyGate&()>;

  struct Services {
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<MivoraDataStore> store;
    std::shared_ptr<const Clock> clock;
    // The desktop's pasteboard at the time of the call (the application installs its own at
    // start).
    std::function<std::shared_ptr<Pasteboard>()> pasteboard;
    std::shared_ptr<FrontmostApp> frontmost;
    Gate gate;
    // The documents the desktop remembers each process opening, which tell what the front
    // window shows.
    std::shared_ptr<const WindowDocuments> documents;
    // Runs a copy's intake away from the main thread. The provider hands it one intake at a
    // time; the program's runs them on one thread of their own.
    std::function<void(std::function<void()>)> runInBackground;
  };

  explicit ClipboardCandidateProvider(Services services,
                                      std::shared_ptr<ClipboardSampleRequester> sampleRequester =
                                          ClipboardSampleRequester::standIn());

  // Main thread, before `startObserving`: who is asked for an extra sample of each kept copy.
  void setSampleRequester(std::shared_ptr<ClipboardSampleRequester> requester) {
    sampleRequester_ = std::move(requester);
  }

  // Main thread. Starts polling the pasteboard on `mainLoop` every `interval`, for the life of
  // the program; later calls do nothing. What is on the pasteboard already is not kept. Each
  // intake's end comes back to `mainLoop`, which must outlive the provider's intakes.
  void startObserving(MainLoop& mainLoop, std::chrono::milliseconds interval = kPollInterval);

  // The poll a value of `kPollIntervalVariable` asks for (null when it is not set):
  // kPollInterval unless it is a whole number of milliseconds from 1 to kPollInterval.
  static std::chrono::milliseconds pollIntervalFrom(const char* variable);

  // Any thread. The newest `kMaxEntries` copies, newest first; empty while the clipboard switch
  // is off or when the store cannot be read. Reads the store on the caller's thread, no more
  // than `kSearchedCharacters` of each copy.
  std::vector<SearchCandidate> fetchCandidates() const;

  // Any thread. The whole text a clipboard candidate stands for: its `clipboardContent`, or for
  // a copy longer than that opening the entry's text in `store`; absent when the candidate holds
  // no copy, or holds an opening only and the entry has left the history.
  static std::optional<std::string> wholeContent(const SearchCandidate& candidate,
                                                 MivoraDataStore& store);

  // Whether any of the pasteboard types marks the content as one never to keep.
  static bool isConcealed(const std::vector<std::string>& types);

 private:
  // One poll: hands the pasteboard's copy to an intake when it changed since the last poll
  // that looked; while an intake still runs, a change stops it instead.
  void checkPasteboard();
  // Background. Reads one copy and keeps its text when it is to be kept: plain text, not
  // marked concealed, not blank, holding no secret, and not stopped by a newer copy. The id of
  // the entry that holds it.
  static std::optional<std::string> takeIn(PasteboardReader& reader, MivoraDataStore& store,
                                           const std::optional<std::string>& appName,
                                           const std::stop_token& stop);
  // Main thread, when an intake has ended.
  void intakeEnded(const std::optional<std::string>& entryId,
                   const std::optional<std::string>& appName);
  // Whether the window in front is one activity capture keeps out: an application or title
  // the privacy gate refuses, a title naming a sensitive file, a document of an excluded
  // folder. Reads the window's files only when the gate let it pass.
  bool frontWindowIsWithheld() const;

  // What a search reads of a copy besides its text, worked out once per copy: its text never
  // changes, and working it out again would cost every keystroke the whole history.
  struct Known {
    std::string kindWords;  // `ClipboardTextKind::words`
    FuzzyMatcher::Prepared matched;  // the text made ready for matching
  };
  // What is known of each entry, worked out for the entries not seen by the last fetch.
  std::vector<Known> knownOf(const std::vector<ClipboardEntry>& entries) const;
  static SearchCandidate candidate(ClipboardEntry entry, Known known,
                                   const RelativeDateFormatter& formatter, Date now);

  const Services services_;
  std::shared_ptr<ClipboardSampleRequester> sampleRequester_;
  // Main thread only.
  MainLoop* mainLoop_ = nullptr;
  std::optional<MainLoop::TimerId> timer_;
  std::int64_t lastChangeCount_ = 0;
  std::optional<std::stop_source> intakeStop_;  // present while an intake runs
  // What is known of the copies offered by the last fetch, by entry id: at most `kMaxEntries`,
  // and none of a copy that has left the history.
  mutable std::mutex knownMutex_;
  mutable std::unordered_map<std::string, Known> knownById_;  // guarded by knownMutex_
};

}  // namespace mivora
