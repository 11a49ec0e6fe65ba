// The write side of the activity timeline: frames and their segments, tab snapshots, the
// hourly retention purge and the one-time import.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SecretMasker.h"
#include "core/model/UrlHost.h"
#include "core/runtime/Text.h"
#include "core/store/ActivityStore.h"

namespace mivora {
namespace {

using Seconds = std::chrono::duration<double>;

// Length cuts, in characters.
constexpr std::size_t kMaxAppCharacters = 96;
constexpr std::size_t kMaxTitleCharacters = 512;
constexpr std::size_t kMaxTextCharacters = 8000;
constexpr std::size_t kMaxTabURLCharacters = 2048;
constexpr std::size_t kMaxTabsPerSnapshot = 300;
// A summary takes no further lines once it has this many characters.
constexpr std::size_t kSummaryCharacters = 1200;
// Shorter lines say nothing worth keeping in a summary.
constexpr std::size_t kMinLineCharacters = 3;
// A frame stamped up to this long before the latest segment's end still continues it
// (samplers of one moment may deliver slightly out of order).
constexpr double kEarlyFrameSeconds = 1;
// Segments the one-time import makes are found by this bundle id.
constexpr const char* kLegacyBundleID = "legacy-import";

constexpr const char* kLatestSegment =
    "SELECT id, end, app, project_root, host, summary, title FROM segments ORDER BY end DESC "
    "LIMIT 1";
constexpr const char* kContinueSegment =
    "UPDATE segments SET end = ?, frames = frames + 1, summary = ?, title = ? WHERE id = ?";
constexpr const char* kExtendImportedSegment =
    "UPDATE segments SET end = ?, frames = frames + 1, summary = ? WHERE id = ?";
constexpr const char* kInsertSegment =
    "INSERT INTO segments(start, end, app, bundle_id, project_root, host, title, frames, "
    "summary) VALUES(?,?,?,?,?,?,?,1,?)";
constexpr const char* kSegmentText =
    "SELECT app, title, project_root, host, summary FROM segments WHERE id = ?";
constexpr const char* kInsertFrame =
    "INSERT INTO frames(time, app, bundle_id, title, url, host, document_path, project_root, "
    "segment_id) VALUES(?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertFrameText =
    "INSERT INTO frames_fts(rowid, app, title, url, text) VALUES(?,?,?,?,?)";
constexpr const char* kInsertTab =
    "INSERT INTO tabs(time, browser, title, url, host, active) VALUES(?,?,?,?,?,?)";
constexpr const char* kInsertTabText = "INSERT INTO tabs_fts(rowid, title, url) VALUES(?,?,?)";

double seconds(Date date) { return secondsSince1970(date); }
double seconds(std::chrono::seconds duration) { return Seconds(duration).count(); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text's lines worth a summary, in order: split at line feeds (a CR LF pair is one
// character and does not split), optionally trimmed of spaces and tabs, without empty and
// too short ones.
std::vector<std::string> summaryLines(std::string_view text, bool trimmed) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool atEnd = i == text.size();
    if (!atEnd && (text[i] != '\n' || (i > 0 && text[i - 1] == '\r'))) continue;
    std::string_view line = text.substr(start, i - start);
    start = i + 1;
    if (trimmed) {
      while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
      while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    }
    if (!line.empty() && text::graphemeCount(line) >= kMinLineCharacters) lines.emplace_back(line);
  }
  return lines;
}

// Appends each line the summary does not already contain, while it is short of its size.
void mergeLines(std::string& summary, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (text::graphemeCount(summary) >= kSummaryCharacters) return;
    if (summary.find(line) != std::string::npos) continue;
    if (!summary.empty()) summary += '\n';
    summary += line;
  }
}

std::string newSummary(const std::vector<std::string>& lines) {
  std::string summary;
  for (const std::string& line : lines) {
    if (!summary.empty()) summary += '\n';
    summary += line;
  }
  return text::graphemePrefix(summary, kSummaryCharacters);
}

std::optional<std::string> cut(const std::optional<std::string>& text, std::size_t characters) {
  if (!text) return std::nullopt;
  return text::graphemePrefix(*text, characters);
}

// The frame as it may be stored: cut to length, its address without a password or a
// token-like parameter.
ActivityFrame withLengthCuts(const ActivityFrame& frame) {
  ActivityFrame copy = frame;
  if (frame.url) copy.url = SecretMasker::storableAddress(*frame.url);
  copy.app = text::graphemePrefix(frame.app, kMaxAppCharacters);
  copy.title = cut(frame.title, kMaxTitleCharacters);
  copy.text = text::graphemePrefix(frame.text, kMaxTextCharacters);
  return copy;
}

// The segment a frame may continue, as stored.
struct LatestSegment {
  std::int64_t id = 0;
  double end = 0;
  std::string placeKey;
  std::string summary;
  std::optional<std::string> title;
};

}  // namespace

std::string ActivityStore::placeKey(std::string_view app,
                                    const std::optional<std::string>& projectRoot,
                                    const std::optional<std::string>& host) {
  std::string key(app);
  key += '|';
  key += projectRoot.value_or("");
  key += '|';
  key += host.value_or("");
  return key;
}

ActivityFrame ActivityStore::record(const ActivityFrame& frame) {
  const Operation operation(*this);
  ActivityFrame stored = withLengthCuts(frame);
  purgeHourly(stored.time);
  const std::optional<std::string> host = stored.host();
  answerFailure(
      kReportName,
      [&] {
        database_->transaction([&] {
          stored.segmentID = segmentID(stored);
          insertFrame(stored, host);
        });
      },
      // A lost frame; the next one is attributed against what is actually stored.
      [&] {
        stored.id = 0;
        stored.segmentID = 0;
      });
  return stored;
}

void ActivityStore::recordTabs(const std::vector<TabRecord>& tabs) {
  if (tabs.empty()) return;
  const Operation operation(*this);
  purgeHourly(tabs.front().time);
  const std::size_t kept = std::min(tabs.size(), kMaxTabsPerSnapshot);
  // A failed snapshot is dropped whole; the next one comes within seconds.
  answerFailure(kReportName, [&] {
    database_->transaction([&] {
      for (std::size_t i = 0; i < kept; ++i) {
        const TabRecord& tab = tabs[i];
        const std::string url = SecretMasker::storableAddress(tab.url);
        database_->run(kInsertTab, {seconds(tab.time), tab.browser,
                                    text::graphemePrefix(tab.title, kMaxTitleCharacters),
                                    text::graphemePrefix(url, kMaxTabURLCharacters),
                                    urlHost(url), tab.isActive ? 1 : 0});
        database_->run(kInsertTabText, {database_->lastInsertRowID(), tab.title, url});
      }
    });
  });
}

// A frame stamped far ahead of the clock (a clock that jumped) must not purge the history
// before it, nor hold off the next purge, so the earlier of the two times counts.
void ActivityStore::purgeHourly(Date recordedTime) {
  const Date purgeTime = std::min(recordedTime, now());
  if (purgeTime < lastPurge_ + kPurgeInterval) return;
  lastPurge_ = purgeTime;
  // A failed purge is tried again an hour of recorded time later.
  answerFailure(kReportName,
                [&] { deleteOlderThan(seconds(purgeTime) - seconds(kRetention)); });
}

void ActivityStore::deleteOlderThan(double cutoff) {
  database_->transaction([&] {
    database_->run("DELETE FROM frames WHERE time < ?", {cutoff});
    database_->run("DELETE FROM segments WHERE end < ?", {cutoff});
    database_->run("DELETE FROM tabs WHERE time < ?", {cutoff});
  });
}

// Only the most recently ended segment can be continued, by a frame at its place that
// comes at most `kSegmentGap` after its end and not more than a second before it.
std::int64_t ActivityStore::segmentID(const ActivityFrame& frame) {
  const std::optional<std::string> host = frame.host();
  std::optional<LatestSegment> latest;
  database_->query(kLatestSegment, {}, [&](const SQLiteDatabase::Row& row) {
    latest = LatestSegment{
        .id = row.int64(0),
        .end = row.real(1),
        .placeKey = placeKey(row.string(2).value_or(""), row.string(3), row.string(4)),
        .summary = row.string(5).value_or(""),
        .title = row.string(6)};
    return false;
  });
  const double t = seconds(frame.time);
  const std::vector<std::string> lines = summaryLines(frame.text, /*trimmed=*/true);
  const bool continues =
      latest && latest->placeKey == placeKey(frame.app, frame.projectRoot, host) &&
      t - latest->end <= seconds(kSegmentGap) && latest->end - t <= kEarlyFrameSeconds;
  if (!continues) {
    const std::int64_t id = insertSegment(frame, host, newSummary(lines));
    updateSegmentText(id);
    return id;
  }
  mergeLines(latest->summary, lines);
  const std::optional<std::string>& title = latest->title ? latest->title : frame.title;
  database_->run(kContinueSegment, {std::max(t, latest->end), latest->summary, title, latest->id});
  updateSegmentText(latest->id);
  return latest->id;
}

std::int64_t ActivityStore::insertSegment(const ActivityFrame& frame,
                                          const std::optional<std::string>& host,
                                          const std::string& summary) {
  const double t = seconds(frame.time);
  database_->run(kInsertSegment,
                 {t, t, frame.app, frame.bundleID, frame.projectRoot, host, frame.title, summary});
  return database_->lastInsertRowID();
}

// The segment's full-text row: its app, title, place (project folder name and host) and
// summary, written anew.
void ActivityStore::updateSegmentText(std::int64_t segmentID) {
  std::optional<SQLiteDatabase::Values> text;
  database_->query(kSegmentText, {segmentID}, [&](const SQLiteDatabase::Row& row) {
    const std::optional<std::string> projectRoot = row.string(2);
    const std::optional<std::string> host = row.string(3);
    std::string place = projectRoot ? ActivitySegment::folderName(*projectRoot) : "";
    if (host) place += (projectRoot ? " " : "") + *host;
    text = SQLiteDatabase::Values{segmentID, row.string(0).value_or(""), row.string(1).value_or(""),
                                  place, row.string(4).value_or("")};
    return false;
  });
  if (!text) return;
  database_->run("DELETE FROM segments_fts WHERE rowid = ?", {segmentID});
  database_->run("INSERT INTO segments_fts(rowid, app, title, place, summary) VALUES(?,?,?,?,?)",
                 *text);
}

void ActivityStore::insertFrame(ActivityFrame& frame, const std::optional<std::string>& host) {
  database_->run(kInsertFrame,
                 {seconds(frame.time), frame.app, frame.bundleID, frame.title, frame.url, host,
                  frame.documentPath, frame.projectRoot, frame.segmentID});
  frame.id = database_->lastInsertRowID();
  database_->run(kInsertFrameText, {frame.id, frame.app, frame.title.value_or(""),
                                    frame.url.value_or(""), frame.text});
}

int ActivityStore::importLegacy(const std::vector<ActivityFrame>& frames) {
  const Operation operation(*this);
  if (!importIsDue()) return 0;
  // A failed import is rolled back whole, marker included, so the next call tries again.
  return answerFailure(kReportName, [&] { return importFrames(frames); }, [] { return 0; });
}

// Failures of these reads are ignored: the import goes ahead.
bool ActivityStore::importIsDue() {
  const bool imported = answerFailure(
      kReportName,
      [&] {
        return database_->scalarInt("SELECT COUNT(*) FROM segments WHERE bundle_id = ?",
                                    {kLegacyBundleID})
                   .value_or(0) > 0;
      },
      [] { return false; });
  if (imported) return false;
  const bool marked = answerFailure(
      kReportName,
      [&] {
        return database_->scalarInt("SELECT 1 FROM sqlite_master WHERE name = 'legacy_done'")
            .has_value();
      },
      [] { return false; });
  return !marked;
}

// Segments are built in time order like recorded ones, but their full-text rows are written
// once, when the next segment starts and after the last frame.
int ActivityStore::importFrames(const std::vector<ActivityFrame>& frames) {
  std::vector<const ActivityFrame*> ordered;
  ordered.reserve(frames.size());
  for (const ActivityFrame& frame : frames) ordered.push_back(&frame);
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const ActivityFrame* a, const ActivityFrame* b) { return a->time < b->time; });
  int imported = 0;
  database_->transaction([&] {
    std::optional<LatestSegment> current;
    for (const ActivityFrame* frame : ordered) {
      const std::optional<std::string> host = frame->host();
      const std::string key = placeKey(frame->app, frame->projectRoot, host);
      const double t = seconds(frame->time);
      const std::vector<std::string> lines = summaryLines(frame->text, /*trimmed=*/false);
      if (current && current->placeKey == key && t - current->end <= seconds(kSegmentGap)) {
        mergeLines(current->summary, lines);
        database_->run(kExtendImportedSegment, {t, current->summary, current->id});
      } else {
        if (current) updateSegmentText(current->id);
        const std::string summary = newSummary(lines);
        current = LatestSegment{
            .id = insertSegment(*frame, host, summary), .placeKey = key, .summary = summary};
      }
      current->end = t;
      ActivityFrame stored = *frame;
      stored.segmentID = current->id;
      insertFrame(stored, host);
      ++imported;
    }
    if (current) updateSegmentText(current->id);
    database_->execute("CREATE TABLE IF NOT EXISTS legacy_done(x)");
  });
  return imported;
}

}  // namespace mivora
