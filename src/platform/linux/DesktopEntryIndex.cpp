#include "platform/linux/DesktopEntryIndex.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "platform/linux/GioHandles.h"

namespace fs = std::filesystem;

namespace mivora {
namespace {

constexpr std::string_view kEntrySuffix = ".desktop";

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// The canonical path of a program as the entry's Exec names it: a path as it stands, a bare
// name through PATH. Empty when there is no such program.
fs::path resolveProgram(const std::string& program) {
  if (program.empty()) return {};
  fs::path found;
  if (program.find('/') != std::string::npos) {
    found = program;
  } else {
    const gio::Text onPath(g_find_program_in_path(program.c_str()));
    if (!onPath) return {};
    found = onPath.get();
  }
  std::error_code error;
  fs::path canonical = fs::canonical(found, error);
  return error ? fs::path() : canonical;
}

}  // namespace

DesktopEntryIndex DesktopEntryIndex::load() {
  std::vector<Entry> entries;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr; item = item->next) {
    if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
    auto* info = G_DESKTOP_APP_INFO(item->data);
    std::string id = gio::textOrEmpty(g_app_info_get_id(G_APP_INFO(info)));
    const char* file = g_desktop_app_info_get_filename(info);
    if (id.empty() || file == nullptr) continue;
    if (id.ends_with(kEntrySuffix)) id.resize(id.size() - kEntrySuffix.size());
    entries.push_back({std::move(id), file,
                       gio::textOrEmpty(g_desktop_app_info_get_startup_wm_class(info)),
                       gio::textOrEmpty(g_app_info_get_executable(G_APP_INFO(info)))});
  }
  g_list_free_full(all, g_object_unref);
  return DesktopEntryIndex(std::move(entries));
}

DesktopEntryIndex::DesktopEntryIndex(std::vector<Entry> entries) : entries_(std::move(entries)) {
  std::ranges::sort(entries_, {}, &Entry::id);
}

std::optional<RegularApplication> DesktopEntryIndex::find(
    const WindowClass& window, const std::optional<fs::path>& executable) {
  const auto found = [](const Entry& entry) {
    return std::optional<RegularApplication>(RegularApplication{entry.id, entry.file});
  };
  for (const std::string_view name : {std::string_view(window.className), std::string_view(window.instance)}) {
    if (name.empty()) continue;
    for (const Entry& entry : entries_) {
      if (equalIgnoringCase(entry.startupWmClass, name)) return found(entry);
    }
  }
  for (const std::string_view name : {std::string_view(window.className), std::string_view(window.instance)}) {
    if (name.empty()) continue;
    for (const Entry& entry : entries_) {
      if (equalIgnoringCase(entry.id, name)) return found(entry);
    }
  }
  if (!executable || executable->empty()) return std::nullopt;
  const auto& programs = resolvedExecutables();
  for (std::size_t at = 0; at < entries_.size(); ++at) {
    if (!programs[at].empty() && programs[at] == *executable) return found(entries_[at]);
  }
  return std::nullopt;
}

const std::vector<fs::path>& DesktopEntryIndex::resolvedExecutables() {
  if (!resolved_) {
    resolved_.emplace();
    for (const Entry& entry : entries_) resolved_->push_back(resolveProgram(entry.executable));
  }
  return *resolved_;
}

}  // namespace mivora
