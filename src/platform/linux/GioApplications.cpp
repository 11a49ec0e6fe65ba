#include "platform/linux/GioApplications.h"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <string_view>

#include "platform/linux/GioHandles.h"

namespace mivora::gio {
namespace {

constexpr std::string_view kEntrySuffix = ".desktop";
constexpr std::string_view kWebScheme = "x-scheme-handler/https";

// Runs in the started program before it executes.
void startOwnSession(gpointer /*unused*/) { setsid(); }

std::string idWithoutSuffix(std::string id) {
  if (id.ends_with(kEntrySuffix)) id.resize(id.size() - kEntrySuffix.size());
  return id;
}

bool opensWebPages(GAppInfo* application) {
  const char** types = g_app_info_get_supported_types(application);
  for (; types != nullptr && *types != nullptr; ++types) {
    if (*types == kWebScheme) return true;
  }
  return false;
}

}  // namespace

bool launchInOwnSession(GAppInfo* application, const std::vector<std::string>& uris) {
  GList* uriList = nullptr;
  for (auto uri = uris.rbegin(); uri != uris.rend(); ++uri) {
    uriList = g_list_prepend(uriList, const_cast<char*>(uri->c_str()));
  }
  const Object<GAppLaunchContext> context(g_app_launch_context_new());
  GError* error = nullptr;
  const gboolean started =
      G_IS_DESKTOP_APP_INFO(application)
          ? g_desktop_app_info_launch_uris_as_manager(
                G_DESKTOP_APP_INFO(application), uriList, context.get(), G_SPAWN_SEARCH_PATH,
                startOwnSession, nullptr, nullptr, nullptr, &error)
          : g_app_info_launch_uris(application, uriList, context.get(), &error);
  g_list_free(uriList);
  const Error owned(error);
  return started;
}

std::optional<InstalledApplication> describe(GAppInfo* application) {
  if (application == nullptr || !G_IS_DESKTOP_APP_INFO(application)) return std::nullopt;
  GDesktopAppInfo* entry = G_DESKTOP_APP_INFO(application);
  const char* file = g_desktop_app_info_get_filename(entry);
  const char* id = g_app_info_get_id(application);
  if (file == nullptr || id == nullptr) return std::nullopt;
  const Text untranslated(g_desktop_app_info_get_string(entry, G_KEY_FILE_DESKTOP_KEY_NAME));
  const std::string shown = textOrEmpty(g_app_info_get_name(application));
  InstalledApplication described{.id = idWithoutSuffix(id),
                                 .path = file,
                                 .name = untranslated ? std::string(untranslated.get()) : shown,
                                 .isBrowser = opensWebPages(application)};
  if (!shown.empty() && shown != described.name) described.localizedName = shown;
  return described;
}

}  // namespace mivora::gio
