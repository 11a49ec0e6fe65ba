#include "platform/linux/XbelRecentlyUsedFiles.h"

#include <glib.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "platform/Paths.h"
#include "platform/linux/XmlElementWalk.h"

namespace mivora {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr const char* kRecentlyUsedFileName = "recently-used.xbel";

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
bool isApplication(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  return name == "application" || name.ends_with(":application");
}

void takeApplicationStamps(const pugi::xml_node& bookmark, std::optional<Date>& newest) {
  XmlElementWalk::forEachElement(bookmark, [&newest](const pugi::xml_node& element) {
    if (!isApplication(element)) return true;
    takeNewer(newest, isoDate(element.attribute("modified").value()));
    takeNewer(newest, unixDate(element.attribute("timestamp").value()));
    return false;
  });
}

// A missing time stays missing: GLib's bookmark reader would date it "now" instead.
std::optional<Date> lastUse(const pugi::xml_node& bookmark) {
  std::optional<Date> newest;
  takeNewer(newest, isoDate(bookmark.attribute("visited").value()));
  takeNewer(newest, isoDate(bookmark.attribute("modified").value()));
  takeApplicationStamps(bookmark, newest);
  return newest;
}

std::optional<std::string> localPath(const char* uri) {
  if (!std::string_view(uri).starts_with(kFileScheme)) return std::nullopt;
  const std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(uri, nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

}  // namespace

std::vector<RecentlyUsedFiles::FileUse> XbelRecentlyUsedFiles::uses() const {
  const std::filesystem::path file = file_.value_or(paths::xdgDataHome() / kRecentlyUsedFileName);
  pugi::xml_document document;
  if (!document.load_file(file.c_str())) return {};

  std::vector<FileUse> uses;
  for (const pugi::xml_node& bookmark : document.child("xbel").children("bookmark")) {
    auto path = localPath(bookmark.attribute("href").value());
    if (!path) continue;
    if (const auto used = lastUse(bookmark)) uses.push_back({std::move(*path), *used});
  }
  return uses;
}

}  // namespace mivora
