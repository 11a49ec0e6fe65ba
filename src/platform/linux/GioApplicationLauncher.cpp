#include "platform/linux/GioApplicationLauncher.h"

#include <gio/gdesktopappinfo.h>

#include "platform/linux/GioApplications.h"
#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

// The file's content type ("text/plain", "inode/directory"); empty when it cannot be read.
std::string contentTypeOf(const std::filesystem::path& file) {
  const gio::Object<GFile> handle(g_file_new_for_path(file.c_str()));
  const gio::Object<GFileInfo> info(g_file_query_info(handle.get(),
                                                      G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return {};
  return gio::textOrEmpty(g_file_info_get_content_type(info.get()));
}

}  // namespace

bool GioApplicationLauncher::openWithDefault(const std::string& uri) {
  const gio::Object<GFile> target(g_file_new_for_uri(uri.c_str()));
  const gio::Object<GAppInfo> handler(g_file_query_default_handler(target.get(), nullptr, nullptr));
  return handler && gio::launchInOwnSession(handler.get(), {uri});
}

bool GioApplicationLauncher::openWith(const std::filesystem::path& desktopEntry,
                                      const std::vector<std::string>& uris) {
  const gio::Object<GDesktopAppInfo> application(
      g_desktop_app_info_new_from_filename(desktopEntry.c_str()));
  return application && gio::launchInOwnSession(G_APP_INFO(application.get()), uris);
}

std::optional<InstalledApplication> GioApplicationLauncher::defaultApplicationFor(
    const std::filesystem::path& file) const {
  const std::string type = contentTypeOf(file);
  if (type.empty()) return std::nullopt;
  const gio::Object<GAppInfo> handler(g_app_info_get_default_for_type(type.c_str(), FALSE));
  return gio::describe(handler.get());
}

std::vector<InstalledApplication> GioApplicationLauncher::applicationsFor(
    const std::filesystem::path& file) const {
  const std::string type = contentTypeOf(file);
  if (type.empty()) return {};
  const gio::Object<GAppInfo> preferred(g_app_info_get_default_for_type(type.c_str(), FALSE));
  GList* all = g_app_info_get_all_for_type(type.c_str());
  std::vector<InstalledApplication> applications;
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* application = static_cast<GAppInfo*>(item->data);
    const auto described = gio::describe(application);
    if (!described) continue;
    const bool isDefault = preferred && g_app_info_equal(application, preferred.get());
    applications.insert(isDefault ? applications.begin() : applications.end(), *described);
  }
  g_list_free_full(all, g_object_unref);
  return applications;
}

}  // namespace mivora
