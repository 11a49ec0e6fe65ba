#include "platform/linux/XbelRecentlyUsedFiles.h"

#include <glib.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <fstream>
#include <string_view>
#include <system_error>

#include "core/runtime/FailureOnce.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr const char* kRecentlyUsedFileName = "recently-used.xbel";
constexpr std::size_t kChunkBytes = 64 * 1024;

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
struct DateTimeDeleter {
  void operator()(GDateTime* date) const { g_date_time_unref(date); }
};

// The clock holds about 292 years either side of 1970 (to the nanosecond); a stamp outside
// that is damage, dropped rather than wrapped around.
std::optional<Date> dateSince1970(std::int64_t seconds, std::int64_t microseconds) {
  using Seconds = std::chrono::duration<std::int64_t>;
  constexpr std::int64_t kLatest =
      std::chrono::duration_cast<Seconds>(Date::duration::max()).count();
  constexpr std::int64_t kEarliest =
      std::chrono::duration_cast<Seconds>(Date::duration::min()).count();
  if (seconds >= kLatest || seconds <= kEarliest) return std::nullopt;
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds) +
                                                         std::chrono::microseconds(microseconds)));
}

std::optional<Date> isoDate(const char* text) {
  if (!text || !*text) return std::nullopt;
  const std::unique_ptr<GDateTime, DateTimeDeleter> date(
      g_date_time_new_from_iso8601(text, nullptr));
  if (!date) return std::nullopt;
  return dateSince1970(g_date_time_to_unix(date.get()), g_date_time_get_microsecond(date.get()));
}

// Older writers stamp an application's registration in seconds since 1970.
std::optional<Date> unixDate(const char* text) {
  if (!text || !*text) return std::nullopt;
  long long seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, seconds);
  if (error != std::errc() || rest != end) return std::nullopt;
  return dateSince1970(seconds, 0);
}

void takeNewer(std::optional<Date>& newest, std::optional<Date> date) {
  if (date && (!newest || *date > *newest)) newest = date;
}

// Element names carry the bookmark namespace prefix ("bookmark:application").
bool isApplication(std::string_view name) {
  return name == "application" || name.ends_with(":application");
}

const char* attribute(const gchar** names, const gchar** values, std::string_view wanted) {
  for (; *names != nullptr; ++names, ++values) {
    if (wanted == *names) return *values;
  }
  return nullptr;
}

std::optional<std::string> localPath(const char* uri) {
  if (uri == nullptr || !std::string_view(uri).starts_with(kFileScheme)) return std::nullopt;
  const std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(uri, nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

// The list read as it streams by, element by element, never built into a tree: the
// bookmarks directly inside the <xbel> element, each with the local path it names and its
// newest time (its visited and modified times and those of the applications registered
// anywhere inside it). A missing time stays missing: GLib's bookmark reader would date it
// "now" instead.
class XbelReading {
 public:
  // The document's element is level 1, the bookmarks inside it level 2.
  static constexpr int kBookmarkLevel = 2;

  void start(std::string_view name, const gchar** names, const gchar** values) {
    const int level = ++depth_;
    if (level == 1 && name != "xbel") ignoring_ = true;
    if (level == kBookmarkLevel && !ignoring_ && name == "bookmark") {
      bookmark_.emplace();
      bookmark_->path = localPath(attribute(names, values, "href"));
      takeNewer(bookmark_->lastUse, isoDate(attribute(names, values, "visited")));
      takeNewer(bookmark_->lastUse, isoDate(attribute(names, values, "modified")));
    } else if (bookmark_ && isApplication(name)) {
      takeNewer(bookmark_->lastUse, isoDate(attribute(names, values, "modified")));
      takeNewer(bookmark_->lastUse, unixDate(attribute(names, values, "timestamp")));
    }
  }

  void end() {
    if (depth_-- != kBookmarkLevel || !bookmark_) return;
    if (bookmark_->path && bookmark_->lastUse) {
      uses_.push_back({std::move(*bookmark_->path), *bookmark_->lastUse});
    }
    bookmark_.reset();
  }

  int depth() const { return depth_; }
  std::vector<RecentlyUsedFiles::FileUse> take() { return std::move(uses_); }

 private:
  struct Bookmark {
    std::optional<std::string> path;
    std::optional<Date> lastUse;
  };

  int depth_ = 0;
  bool ignoring_ = false;  // the document's element is no <xbel>
  std::optional<Bookmark> bookmark_;
  std::vector<RecentlyUsedFiles::FileUse> uses_;
};

struct Parse {
  XbelReading reading;
  bool tooDeep = false;
};

void startElement(GMarkupParseContext*, const gchar* name, const gchar** names,
                  const gchar** values, gpointer data, GError** error) {
  Parse& parse = *static_cast<Parse*>(data);
  if (parse.reading.depth() >= XbelRecentlyUsedFiles::kMaxDepth) {
    parse.tooDeep = true;
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "too deep");
    return;
  }
  parse.reading.start(name, names, values);
}

void endElement(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  static_cast<Parse*>(data)->reading.end();
}

struct ContextDeleter {
  void operator()(GMarkupParseContext* context) const { g_markup_parse_context_free(context); }
};

FailureOnce& refusals() {
  static FailureOnce* const once = new FailureOnce("recently used files");  // lives until the end
  return *once;
}

void noteRefused(const std::filesystem::path& file, const std::string& why) {
  refusals().note(file.string(), "the desktop's list of recently used files " + file.string() +
                                     " " + why + ": the last-used dates it holds are left out");
}

// Streams the file through the parser; false when it cannot be read, is no well-formed list,
// or is past a cap (said once in the failure log).
bool parseList(const std::filesystem::path& file, Parse& parse) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return false;
  const std::string tooLarge = "is larger than " +
                               megabytesText(XbelRecentlyUsedFiles::kMaxListBytes);
  if (size > XbelRecentlyUsedFiles::kMaxListBytes) {
    noteRefused(file, tooLarge + " (" + megabytesText(size) + ")");
    return false;
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return false;
  static const GMarkupParser kParser = {startElement, endElement, nullptr, nullptr, nullptr};
  const std::unique_ptr<GMarkupParseContext, ContextDeleter> context(
      g_markup_parse_context_new(&kParser, GMarkupParseFlags{}, &parse, nullptr));
  std::vector<char> chunk(kChunkBytes);
  std::uintmax_t read = 0;
  bool parsed = true;
  while (parsed && stream) {
    stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto count = static_cast<std::size_t>(stream.gcount());
    if (count == 0) break;
    read += count;
    if (read > XbelRecentlyUsedFiles::kMaxListBytes) {  // it grew since its size was taken
      noteRefused(file, tooLarge);
      return false;
    }
    parsed = g_markup_parse_context_parse(context.get(), chunk.data(),
                                          static_cast<gssize>(count), nullptr) != 0;
  }
  parsed = parsed && !stream.bad() && g_markup_parse_context_end_parse(context.get(), nullptr) != 0;
  if (parse.tooDeep) {
    noteRefused(file, "nests elements deeper than " +
                          std::to_string(XbelRecentlyUsedFiles::kMaxDepth) + " levels");
  }
  return parsed;
}

}  // namespace

std::vector<RecentlyUsedFiles::FileUse> XbelRecentlyUsedFiles::uses() const {
  const std::filesystem::path file = file_.value_or(paths::xdgDataHome() / kRecentlyUsedFileName);
  Parse parse;
  if (!parseList(file, parse)) return {};
  return parse.reading.take();
}

}  // namespace mivora
