#include "platform/linux/XbelRecentlyUsedFiles.h"

#include <glib.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "platform/Paths.h"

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

std::optional<Date> isoDate(const char* text) {
  if (!text || !*text) return std::nullopt;
  const std::unique_ptr<GDateTime, DateTimeDeleter> date(
      g_date_time_new_from_iso8601(text, nullptr));
  if (!date) return std::nullopt;
  return Date(std::chrono::duration_cast<Date::duration>(
      std::chrono::seconds(g_date_time_to_unix(date.get())) +
      std::chrono::microseconds(g_date_time_get_microsecond(date.get()))));
}

// Older writers stamp an application's registration in seconds since 1970.
std::optional<Date> unixDate(const char* text) {
  if (!text || !*text) return std::nullopt;
  long long seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, seconds);
  if (error != std::errc() || rest != end) return std::nullopt;
  return Date(std::chrono::seconds(seconds));
}

void takeNewer(std::optional<Date>& newest, std::optional<Date> date) {
  if (date && (!newest || *date > *newest)) newest = date;
}

// Element names carry the bookmark namespace prefix ("bookmark:application").
bool isApplication(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  return name == "application" || name.ends_with(":application");
}

void takeApplicationStamps(const pugi::xml_node& node, std::optional<Date>& newest) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (isApplication(child)) {
      takeNewer(newest, isoDate(child.attribute("modified").value()));
      takeNewer(newest, unixDate(child.attribute("timestamp").value()));
    } else {
      takeApplicationStamps(child, newest);
    }
  }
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
