#include "platform/linux/GioApplicationLauncher.h"

#include <gio/gdesktopappinfo.h>

#include <memory>
#include <optional>

#include "platform/linux/GioApplications.h"
#include "platform/linux/GioHandles.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

// How much of a file's start GIO looks at to tell its content type.
constexpr std::size_t kSniffBytes = 4096;

// The file's content type ("text/plain", "inode/directory"), told by its name and first bytes,
// both asked through the door to the user's storage; empty when it cannot be read now.
std::string contentTypeOf(const std::filesystem::path& file) {
  const std::shared_ptr<UserStorage> door = UserStorage::shared();
  const auto status = door->status(file.string());
  if (!status.value) return {};
  if (status.value->kind == UserStorage::Kind::folder) return "inode/directory";
  if (status.value->kind != UserStorage::Kind::file) return {};
  const auto start = door->read(file.string(), kSniffBytes);
  if (!start.value) return {};
  gboolean uncertain = FALSE;
  gio::Text type(g_content_type_guess(file.c_str(),
                                      reinterpret_cast<const guchar*>(start.value->data()),
                                      start.value->size(), &uncertain));
  return gio::textOrEmpty(type.get());
}

// The file a file URI names; nothing for a URI of another scheme.
std::optional<std::filesystem::path> localFileOf(const std::string& uri) {
  gio::Text path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::filesystem::path(path.get());
}

}  // namespace

bool GioApplicationLauncher::openWithDefault(const std::string& uri) {
  const std::optional<std::filesystem::path> file = localFileOf(uri);
  gio::Text scheme(g_uri_parse_scheme(uri.c_str()));
  const std::string type = file ? contentTypeOf(*file) : std::string();
  if (file && type.empty()) return false;
  const gio::Object<GAppInfo> handler(
      file ? g_app_info_get_default_for_type(type.c_str(), FALSE)
           : g_app_info_get_default_for_uri_scheme(scheme ? scheme.get() : ""));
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
