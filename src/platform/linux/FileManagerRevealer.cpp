#include "platform/linux/FileManagerRevealer.h"

#include <optional>
#include <string>

#include "platform/FileUri.h"
#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

constexpr const char* kBusName = "org.freedesktop.FileManager1";
constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";

bool askFileManagerToShow(const std::string& uri) {
  const gio::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* answer = g_dbus_connection_call_sync(
      bus.get(), kBusName, kObjectPath, kInterface, "ShowItems",
      g_variant_new("(^ass)", uris, /*startup id*/ ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      FileManagerRevealer::kShowItemsTimeoutMs, nullptr, nullptr);
  if (answer == nullptr) return false;
  g_variant_unref(answer);
  return true;
}

}  // namespace

FileManagerRevealer::FileManagerRevealer(std::shared_ptr<ApplicationLauncher> folderOpener)
    : folderOpener_(std::move(folderOpener)) {}

bool FileManagerRevealer::reveal(const std::filesystem::path& path) {
  // "/a/folder/" names the folder itself, as "/a/folder" does.
  const std::filesystem::path item = path.has_filename() ? path : path.parent_path();
  const std::optional<std::string> itemUri = fileUri(item);
  if (!itemUri) return false;
  if (askFileManagerToShow(*itemUri)) return true;
  const std::optional<std::string> folderUri = fileUri(item.parent_path());
  const auto opener = folderOpener_ ? folderOpener_ : ApplicationLauncher::shared();
  return folderUri && opener->openWithDefault(*folderUri);
}

}  // namespace mivora
