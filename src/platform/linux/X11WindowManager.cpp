#include "platform/linux/X11WindowManager.h"

#include <gio/gdesktopappinfo.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "core/runtime/Text.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/GioHandles.h"
#include "platform/linux/X11TextProperty.h"

namespace mivora {
namespace {

// The source indication of EWMH requests: 2, a pager, acting for the user.
constexpr std::uint32_t kSourcePager = 2;
// ICCCM IconicState, the state WM_CHANGE_STATE asks for to minimise.
constexpr std::uint32_t kIconicState = 3;
constexpr std::string_view kEntrySuffix = ".desktop";
constexpr const char* kNormalType = "_NET_WM_WINDOW_TYPE_NORMAL";
// The other window types of EWMH: a window whose first known type is one of these is a panel,
// menu, dialog and the like, not an application's own window.
constexpr std::array<const char*, 13> kOtherTypes = {
    "_NET_WM_WINDOW_TYPE_DESKTOP",      "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",      "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",      "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG",       "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",   "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND"};

std::string lowerCased(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string idWithoutSuffix(std::string id) {
  if (id.ends_with(kEntrySuffix)) id.resize(id.size() - kEntrySuffix.size());
  return id;
}

RunningApplication describe(GAppInfo* entry) {
  return {idWithoutSuffix(gio::textOrEmpty(g_app_info_get_id(entry))),
          gio::textOrEmpty(g_app_info_get_name(entry))};
}

// The entry's StartupWMClass; empty when it has none or there is no such entry.
std::string startupWmClassOf(const std::string& applicationId) {
  const gio::Object<GDesktopAppInfo> entry(
      g_desktop_app_info_new((applicationId + std::string(kEntrySuffix)).c_str()));
  if (!entry) return {};
  return gio::textOrEmpty(g_desktop_app_info_get_startup_wm_class(entry.get()));
}

// The application whose entry id is one of the window's names (as written or lower-cased),
// else whose StartupWMClass names the window; else the window class itself stands for it.
RunningApplication applicationOf(const WindowClass& window) {
  for (const std::string& name : {window.className, lowerCased(window.className), window.instance,
                                  lowerCased(window.instance)}) {
    if (name.empty()) continue;
    const gio::Object<GDesktopAppInfo> entry(
        g_desktop_app_info_new((name + std::string(kEntrySuffix)).c_str()));
    if (entry) return describe(G_APP_INFO(entry.get()));
  }
  std::optional<RunningApplication> found;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr && !found; item = item->next) {
    if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
    const char* startupClass =
        g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(item->data));
    if (startupClass != nullptr && window.belongsTo("", startupClass)) {
      found = describe(G_APP_INFO(item->data));
    }
  }
  g_list_free_full(all, g_object_unref);
  if (found) return *found;
  const std::string& name = window.className.empty() ? window.instance : window.className;
  return {name, name};
}

// The entry's name in the user's language; its id when the entry cannot be read.
std::string entryName(const RegularApplication& application) {
  const gio::Object<GDesktopAppInfo> entry(
      g_desktop_app_info_new_from_filename(application.entryFile.c_str()));
  if (!entry) return application.id;
  const std::string name = gio::textOrEmpty(g_app_info_get_name(G_APP_INFO(entry.get())));
  return name.empty() ? application.id : name;
}

}  // namespace

std::shared_ptr<X11WindowManager> X11WindowManager::connect() {
  auto connection = XcbConnection::open();
  if (!connection) return nullptr;
  return std::make_shared<X11WindowManager>(std::move(connection));
}

X11WindowManager::X11WindowManager(std::unique_ptr<XcbConnection> connection)
    : connection_(std::move(connection)) {}

std::vector<xcb_window_t> X11WindowManager::clientWindows() const {
  auto stacked = connection_->windows(connection_->root(), "_NET_CLIENT_LIST_STACKING");
  if (!stacked.empty()) return stacked;
  return connection_->windows(connection_->root(), "_NET_CLIENT_LIST");
}

std::optional<WindowClass> X11WindowManager::windowClass(xcb_window_t window) const {
  // ICCCM asks for STRING; some programs write UTF8_STRING, which reads the same here.
  const auto value = connection_->property(window, XCB_ATOM_WM_CLASS);
  if (!value) return std::nullopt;
  return WindowClass::parse(value->bytes);
}

std::string X11WindowManager::windowTitle(xcb_window_t window) const {
  const auto utf8 = connection_->property(window, connection_->atom("_NET_WM_NAME"));
  if (utf8 && utf8->type == connection_->atom("UTF8_STRING")) {
    return text::utf8(text::codePoints(utf8->bytes));
  }
  const auto legacy = connection_->property(window, XCB_ATOM_WM_NAME);
  if (!legacy) return {};
  if (legacy->type == XCB_ATOM_STRING) return x11text::latin1ToUtf8(legacy->bytes);
  // Xlib programs write a title that Latin-1 cannot hold as COMPOUND_TEXT.
  if (legacy->type == connection_->atom("COMPOUND_TEXT")) {
    return x11text::compoundTextToUtf8(legacy->bytes);
  }
  return {};
}

std::vector<xcb_atom_t> X11WindowManager::atoms(xcb_window_t window,
                                                const std::string& name) const {
  const auto value = connection_->property(window, connection_->atom(name));
  if (!value || value->type != XCB_ATOM_ATOM) return {};
  std::vector<xcb_atom_t> list(value->bytes.size() / sizeof(xcb_atom_t));
  if (!list.empty()) std::memcpy(list.data(), value->bytes.data(), list.size() * sizeof(xcb_atom_t));
  return list;
}

bool X11WindowManager::isRegular(xcb_window_t window) const {
  const auto states = atoms(window, "_NET_WM_STATE");
  if (std::ranges::find(states, connection_->atom("_NET_WM_STATE_SKIP_TASKBAR")) != states.end()) {
    return false;
  }
  // The first type this window manager knows decides; a window without one is normal.
  for (const xcb_atom_t type : atoms(window, "_NET_WM_WINDOW_TYPE")) {
    if (type == connection_->atom(kNormalType)) return true;
    for (const char* other : kOtherTypes) {
      if (type == connection_->atom(other)) return false;
    }
  }
  return true;
}

std::optional<std::uint32_t> X11WindowManager::processOf(xcb_window_t window) const {
  // A process id means something only on the machine the client runs on.
  if (const auto machine = connection_->property(window, XCB_ATOM_WM_CLIENT_MACHINE)) {
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0 ||
        std::string_view(machine->bytes).substr(0, machine->bytes.find('\0')) != host.data()) {
      return std::nullopt;
    }
  }
  const auto pid = connection_->property(window, connection_->atom("_NET_WM_PID"));
  if (!pid || pid->type != XCB_ATOM_CARDINAL || pid->bytes.size() != sizeof(std::uint32_t)) {
    return std::nullopt;
  }
  std::uint32_t processId = 0;
  std::memcpy(&processId, pid->bytes.data(), sizeof processId);
  if (processId == 0) return std::nullopt;
  return processId;
}

std::optional<std::filesystem::path> X11WindowManager::programOf(xcb_window_t window) const {
  const auto processId = processOf(window);
  if (!processId) return std::nullopt;
  std::error_code error;
  auto program = std::filesystem::read_symlink(
      std::filesystem::path("/proc") / std::to_string(*processId) / "exe", error);
  if (error) return std::nullopt;
  return program;
}

std::vector<xcb_window_t> X11WindowManager::windowsOf(const std::string& applicationId) const {
  if (applicationId.empty()) return {};
  const std::string startupClass = startupWmClassOf(applicationId);
  std::vector<xcb_window_t> windows;
  for (const xcb_window_t window : clientWindows()) {
    const auto windowsClass = windowClass(window);
    if (windowsClass && windowsClass->belongsTo(applicationId, startupClass)) {
      windows.push_back(window);
    }
  }
  return windows;
}

void X11WindowManager::focus(xcb_window_t window) const {
  connection_->sendToWindowManager(window, "_NET_ACTIVE_WINDOW",
                                   {kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
}

std::string X11WindowManager::ownerName(xcb_window_t window) const {
  const auto itsClass = windowClass(window);
  if (!itsClass) return {};
  return applicationOf(*itsClass).name;
}

std::optional<RunningApplication> X11WindowManager::frontmostApplication() const {
  const auto active = connection_->windows(connection_->root(), "_NET_ACTIVE_WINDOW");
  if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
  const auto activeClass = windowClass(active.front());
  if (!activeClass) return std::nullopt;
  return applicationOf(*activeClass);
}

std::optional<ActiveWindow> X11WindowManager::activeWindow() const {
  const auto active = connection_->windows(connection_->root(), "_NET_ACTIVE_WINDOW");
  if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_window_t window = active.front();
  const auto activeClass = windowClass(window);
  return ActiveWindow{.id = window,
                      .application = activeClass ? applicationOf(*activeClass) : RunningApplication{},
                      .processId = processOf(window).value_or(0),
                      .title = windowTitle(window)};
}

std::vector<RunningApplication> X11WindowManager::runningApplications() const {
  std::vector<RunningApplication> running;
  std::set<std::string> seenClasses;
  std::set<std::string> seenIds;
  for (const xcb_window_t window : connection_->windows(connection_->root(), "_NET_CLIENT_LIST")) {
    const auto windowsClass = windowClass(window);
    if (!windowsClass) continue;
    if (!seenClasses.insert(windowsClass->instance + '\0' + windowsClass->className).second) {
      continue;
    }
    RunningApplication application = applicationOf(*windowsClass);
    if (seenIds.insert(application.id).second) running.push_back(std::move(application));
  }
  return running;
}

std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>>
X11WindowManager::regularWindows() const {
  std::map<xcb_window_t, std::optional<RegularApplication>> known;
  {
    std::lock_guard lock(matchesMutex_);
    known = matches_;
  }
  std::map<xcb_window_t, std::optional<RegularApplication>> matched;
  std::optional<DesktopEntryIndex> entries;  // read at the first new regular window
  std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>> regular;
  for (const xcb_window_t window : connection_->windows(connection_->root(), "_NET_CLIENT_LIST")) {
    if (!isRegular(window)) continue;
    std::optional<RegularApplication> application;
    if (const auto found = known.find(window); found != known.end()) {
      application = found->second;
    } else {
      if (!entries) entries.emplace(DesktopEntryIndex::load());
      application = entries->find(windowClass(window).value_or(WindowClass{}), programOf(window));
    }
    matched.emplace(window, application);
    regular.emplace_back(window, std::move(application));
  }
  std::lock_guard lock(matchesMutex_);
  matches_ = std::move(matched);
  return regular;
}

std::vector<RegularApplication> X11WindowManager::regularApplications() const {
  std::vector<RegularApplication> regular;
  std::set<std::string> seenIds;
  for (auto& [window, application] : regularWindows()) {
    if (application && seenIds.insert(application->id).second) regular.push_back(*application);
  }
  return regular;
}

std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>>
X11WindowManager::frontFirst(
    std::vector<std::pair<xcb_window_t, std::optional<RegularApplication>>> windows) const {
  const auto stacking = connection_->windows(connection_->root(), "_NET_CLIENT_LIST_STACKING");
  // Top first; a window the stacking does not list goes after those it does.
  const auto depth = [&stacking](xcb_window_t window) {
    const auto found = std::ranges::find(stacking, window);
    return found == stacking.end() ? stacking.size()
                                   : static_cast<std::size_t>(stacking.end() - found - 1);
  };
  std::ranges::stable_sort(windows, {}, [&depth](const auto& entry) { return depth(entry.first); });
  return windows;
}

std::vector<DesktopWindow> X11WindowManager::windows() const {
  std::map<std::string, std::string> names;  // by application id
  std::vector<DesktopWindow> listed;
  for (auto& [window, application] : frontFirst(regularWindows())) {
    DesktopWindow described{.id = window,
                            .processId = processOf(window).value_or(0),
                            .title = windowTitle(window)};
    if (application) {
      auto name = names.find(application->id);
      if (name == names.end()) {
        name = names.emplace(application->id, entryName(*application)).first;
      }
      described.applicationId = application->id;
      described.applicationName = name->second;
    } else {
      const WindowClass itsClass = windowClass(window).value_or(WindowClass{});
      const std::string& name = itsClass.className.empty() ? itsClass.instance : itsClass.className;
      if (name.empty()) continue;
      described.applicationId = name;
      described.applicationName = name;
      described.hasDesktopEntry = false;
    }
    listed.push_back(std::move(described));
  }
  return listed;
}

std::optional<RgbaImage> X11WindowManager::windowIcon(std::uint32_t windowId, int side) const {
  const auto value = connection_->property(windowId, connection_->atom("_NET_WM_ICON"));
  if (!value || value->type != XCB_ATOM_CARDINAL) return std::nullopt;
  std::vector<std::uint32_t> cardinals(value->bytes.size() / sizeof(std::uint32_t));
  if (!cardinals.empty()) {
    std::memcpy(cardinals.data(), value->bytes.data(), cardinals.size() * sizeof(std::uint32_t));
  }
  // Width, height, then width × height ARGB pixels, for each size in turn.
  std::optional<std::pair<std::size_t, std::size_t>> chosen;  // offset, width × height
  std::uint32_t chosenWidth = 0;
  for (std::size_t at = 0; at + 2 <= cardinals.size();) {
    const std::uint64_t width = cardinals[at];
    const std::uint64_t height = cardinals[at + 1];
    const std::uint64_t count = width * height;
    if (width == 0 || height == 0 || count > cardinals.size() - at - 2) break;
    const bool better = !chosen || (width >= static_cast<std::uint64_t>(side)
                                        ? chosenWidth < static_cast<std::uint32_t>(side) ||
                                              width < chosenWidth
                                        : width > chosenWidth);
    if (better) {
      chosen = {at, static_cast<std::size_t>(count)};
      chosenWidth = static_cast<std::uint32_t>(width);
    }
    at += 2 + static_cast<std::size_t>(count);
  }
  if (!chosen) return std::nullopt;
  RgbaImage icon{.width = static_cast<int>(cardinals[chosen->first]),
                 .height = static_cast<int>(cardinals[chosen->first + 1]),
                 .pixels = {}};
  icon.pixels.reserve(chosen->second * RgbaImage::kBytesPerPixel);
  for (std::size_t i = 0; i < chosen->second; ++i) {
    const std::uint32_t argb = cardinals[chosen->first + 2 + i];
    icon.pixels.push_back(static_cast<std::uint8_t>(argb >> 16));
    icon.pixels.push_back(static_cast<std::uint8_t>(argb >> 8));
    icon.pixels.push_back(static_cast<std::uint8_t>(argb));
    icon.pixels.push_back(static_cast<std::uint8_t>(argb >> 24));
  }
  return icon;
}

bool X11WindowManager::isRunning(const std::string& applicationId) const {
  return !windowsOf(applicationId).empty();
}

bool X11WindowManager::activate(const std::string& applicationId) {
  const auto windows = windowsOf(applicationId);
  if (windows.empty()) return false;
  focus(windows.back());
  return true;
}

bool X11WindowManager::hide(const std::string& applicationId) {
  const auto windows = windowsOf(applicationId);
  for (const xcb_window_t window : windows) {
    connection_->sendToWindowManager(window, "WM_CHANGE_STATE", {kIconicState});
  }
  return !windows.empty();
}

bool X11WindowManager::quit(const std::string& applicationId) {
  const auto windows = windowsOf(applicationId);
  for (const xcb_window_t window : windows) {
    connection_->sendToWindowManager(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, kSourcePager});
  }
  return !windows.empty();
}

bool X11WindowManager::raiseWindow(const std::string& applicationId, const std::string& title) {
  const auto windows = windowsOf(applicationId);
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    if (windowTitle(*window) == title) {
      focus(*window);
      return true;
    }
  }
  return false;
}

}  // namespace mivora
