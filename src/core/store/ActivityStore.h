#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/runtime/Date.h"
#include "core/sqlite/DamageRecovery.h"
#include "core/sqlite/DatabaseFile.h"
#include "core/sqlite/SQLiteDatabase.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivitySegment.h"
#include "core/store/FailureAnswer.h"
#include "core/store/TabRecord.h"

namespace mivora {

// The activity timeline: one SQLite database of observed frames, the segments they form
// (runs of frames at one place) and browser tab snapshots, each with a full-text table.
// Activity capture writes it; contextual search, the window source and the activity history
// read it.
//
// A serialised service: every operation takes the store's mutex for its whole run, so a
// frame's segment look-up and writes never interleave with another operation. Any thread.
//
// Failures never reach callers: each write is one immediate transaction rolled back whole on
// failure, readers return the rows read before a failure (an empty list when nothing could
// be read) and counts give 0. Only the privacy wipe tells that it failed.
//
// A file that an operation finds damaged (past the opening's checks) is deleted with its
// "-wal" and "-shm" files when the operation ends and the timeline starts afresh, as opening
// does with a damaged file, so none of its text outlives the retention purge or the wipe in
// a file set aside. Once per store: damaged again, the fresh file is left failing.
class ActivityStore {
 public:
  using Pause = DatabaseFile::Pause;

  // The hourly purge deletes rows this much older than the time being recorded (or the
  // clock's time, when that is earlier).
  static constexpr std::chrono::seconds kRetention{2'592'000};  // 30 days
  // A frame continues the latest segment at its place at most this long after its end.
  static constexpr std::chrono::seconds kSegmentGap{300};
  // The retention purge runs at most once per this much recorded time.
  static constexpr std::chrono::seconds kPurgeInterval{3600};
  static constexpr int kSchemaVersion = 1;
  // The store's name in the failure report.
  static constexpr std::string_view kReportName = "activity timeline";

  // Where the timeline lives: the data folder's "activity.sqlite".
  static std::filesystem::path defaultLocation();


  // Opens (creating or repairing as needed) the timeline at `location`, or an in-memory one
  // without a location or when the file cannot be opened after three attempts. Never fails;
  // may pause up to three times 250 ms. `clock` (the shared clock when null) bounds the
  // recorded times the retention purge trusts.
  explicit ActivityStore(std::optional<std::filesystem::path> location,
                         Pause pause = DatabaseFile::sleepFor,
                         std::shared_ptr<const Clock> clock = nullptr);
  ~ActivityStore();
  ActivityStore(const ActivityStore&) = delete;
  ActivityStore& operator=(const ActivityStore&) = delete;

  // --- Recording ---

  // Stores the frame (app cut to 96, title to 512, text to 8000 characters) in the segment it
  // continues or a new one, and returns it as stored with its `id` and `segmentID` (both 0
  // when the write failed). Runs the hourly retention purge first.
  ActivityFrame record(const ActivityFrame& frame);
  // Stores the first 300 tabs of one snapshot. Runs the hourly retention purge first.
  void recordTabs(const std::vector<TabRecord>& tabs);
  // The one-time import of frames kept by an older activity history, oldest first, into
  // segments of their own; answers the number imported, 0 when the import already ran or
  // failed (a failed import is tried again on the next call).
  int importLegacy(const std::vector<ActivityFrame>& frames);

  // --- Queries (each newest first, at most `limit`) ---

  // Segments overlapping the interval whose text holds every word.
  std::vector<ActivitySegment> segments(const std::optional<DateInterval>& interval,
                                        const std::vector<std::string>& words, int limit);
  // Frames inside the interval holding every word (any one with `matchingAny`), at one of
  // the hosts or their subdomains when hosts are given (in the frames' host form).
  std::vector<ActivityFrame> frames(const std::optional<DateInterval>& interval,
                                    const std::vector<std::string>& words, bool matchingAny,
                                    const std::vector<std::string>& hosts, int limit);
  // Tabs seen inside one of the intervals whose title or URL holds every word; each URL
  // once, as its newest snapshot had it.
  std::vector<TabRecord> tabs(const std::vector<DateInterval>& during,
                              const std::vector<std::string>& words, int limit);
  // Frames naming a document, of applications whose name contains `app` when given; one
  // per frame (a document seen three times is listed three times). Only time, app, title,
  // document path and project root are filled in.
  std::vector<ActivityFrame> recentDocuments(const std::optional<std::string>& app, int limit);

  // --- Maintenance ---

  // Deletes frames, segments and tabs older than the time (segments by their end).
  void purge(Date olderThan);
  // Deletes the frames and segments whose app name or bundle id contains one of the
  // fragments, in any letter case; tabs stay.
  void removeApps(const std::vector<std::string>& fragments);
  // The privacy wipe: deletes every frame, segment and tab so that none of their text stays
  // in the database file or its log. False when it failed part-way (what ran before stays
  // done) or the log could not be emptied. The one-time import does not run again.
  bool clear();
  // Forgets the on-screen text of every frame, keeping the frames (app, title, address,
  // document), their segments and the tabs. False when it failed or the log could not be
  // emptied.
  bool forgetScreenText();
  std::int64_t frameCount();

  // The FTS5 expression of the words: each a quoted phrase without double quotes, a prefix
  // phrase from 3 characters on, joined with " OR " when `any`, else " AND ". Empty words
  // are dropped; no words give the empty text.
  static std::string expression(const std::vector<std::string>& words, bool any);

 private:
  // One operation: holds the store's mutex for its whole run and, before letting go, starts
  // the timeline afresh when the operation found its file damaged.
  class Operation {
   public:
    explicit Operation(ActivityStore& store) : store_(store), lock_(store.mutex_) {}
    ~Operation() { store_.startAfreshIfDamaged(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    ActivityStore& store_;
    std::lock_guard<std::mutex> lock_;
  };

  static std::unique_ptr<SQLiteDatabase> open(const std::optional<std::filesystem::path>& location,
                                              const Pause& pause);
  static void prepareSchema(SQLiteDatabase& database);
  static std::string placeKey(std::string_view app, const std::optional<std::string>& projectRoot,
                              const std::optional<std::string>& host);

  Date now() const;
  void purgeHourly(Date recordedTime);
  void deleteOlderThan(double secondsSince1970);
  std::int64_t segmentID(const ActivityFrame& frame);
  // A segment of the frame alone; its full-text row is left to the caller.
  std::int64_t insertSegment(const ActivityFrame& frame, const std::optional<std::string>& host,
                             const std::string& summary);
  void updateSegmentText(std::int64_t segmentID);
  void insertFrame(ActivityFrame& frame, const std::optional<std::string>& host);
  bool importIsDue();
  int importFrames(const std::vector<ActivityFrame>& frames);
  // Replaces a database found damaged by a new empty one, once per store; mutex_ held. True
  // when it did.
  bool startAfreshIfDamaged();

  mutable std::mutex mutex_;
  const std::optional<std::filesystem::path> location_;
  const Pause pause_;
  const std::shared_ptr<const Clock> clock_;  // null: the shared clock
  std::unique_ptr<SQLiteDatabase> database_;  // guarded by mutex_
  Date lastPurge_ = kDistantPast;             // guarded by mutex_
  DamageRecovery damageRecovery_;             // guarded by mutex_
};

}  // namespace mivora
