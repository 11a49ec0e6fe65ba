#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/ActionDispatcher.h"
#include "core/sources/WindowCandidateProvider.h"
#include "platform/Eventually.h"
#include "platform/Openbox.h"
#include "platform/Paths.h"
#include "platform/ScopedEnvironment.h"
#include "platform/XvfbServer.h"
#include "platform/linux/AtspiAccessibilityTree.h"
#include "platform/linux/X11WindowManager.h"
#include "platform/linux/XcbConnection.h"

// The window source on a real desktop: an X server with a window manager, a session bus with
// the accessibility bus on it, and a Qt program whose window holds a tab widget.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platformtest::BackgroundProgram;
using platformtest::eventually;
using platformtest::ScopedEnvironment;
using platformtest::XvfbServer;

constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

// The children of a process started here.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) children.push_back(child);
  return children;
}

// The session bus address a child of the session runs with; empty until it runs.
std::string sessionBusOf(pid_t session, const std::string& program) {
  for (const pid_t child : childrenOf(session)) {
    std::ifstream commandLine("/proc/" + std::to_string(child) + "/cmdline");
    std::string first;
    std::getline(commandLine, first, '\0');
    if (first != program) continue;
    std::ifstream environment("/proc/" + std::to_string(child) + "/environ");
    constexpr std::string_view kName = "DBUS_SESSION_BUS_ADDRESS=";
    for (std::string entry; std::getline(environment, entry, '\0');) {
      if (entry.starts_with(kName)) return entry.substr(kName.size());
    }
  }
  return {};
}

// Ends the children of a process started here (the session's own program), so that it ends
// too and takes its bus with it.
void endChildrenOf(pid_t parent) {
  for (const pid_t child : childrenOf(parent)) kill(child, SIGTERM);
}

std::vector<std::string> titlesOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> titles;
  for (const SearchCandidate& candidate : candidates) titles.push_back(candidate.title());
  return titles;
}

// Whether the page tab named `name` of the process's tree is the current one, read afresh.
bool tabIsSelected(std::int64_t processId, const std::string& name) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  bool selected = false;
  std::vector<AtspiAccessible*> stack;
  for (gint i = 0; i < atspi_accessible_get_child_count(desktop, nullptr); ++i) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (application == nullptr) continue;
    if (atspi_accessible_get_process_id(application, nullptr) == processId) {
      stack.push_back(application);
    } else {
      g_object_unref(application);
    }
  }
  while (!stack.empty()) {
    AtspiAccessible* element = stack.back();
    stack.pop_back();
    atspi_accessible_clear_cache(element);
    gchar* elementName = atspi_accessible_get_name(element, nullptr);
    if (atspi_accessible_get_role(element, nullptr) == ATSPI_ROLE_PAGE_TAB &&
        elementName != nullptr && name == elementName) {
      AtspiStateSet* states = atspi_accessible_get_state_set(element);
      // Qt before 6.5 marks the current tab as focused rather than selected.
      selected = atspi_state_set_contains(states, ATSPI_STATE_SELECTED) ||
                 atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
      g_object_unref(states);
    }
    g_free(elementName);
    for (gint i = 0; i < atspi_accessible_get_child_count(element, nullptr); ++i) {
      if (AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr)) {
        stack.push_back(child);
      }
    }
    g_object_unref(element);
  }
  g_object_unref(desktop);
  return selected;
}

class WindowSourceUnderAccessibilityBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "dbus-run-session"}) {
      if (!platformtest::isOnPath(program)) GTEST_SKIP() << "needs " << program;
    }
    if (access(kBusLauncher, X_OK) != 0) GTEST_SKIP() << "needs at-spi2-core";
    const fs::path entry = paths::xdgDataHome() / "applications" / "org.example.Notebook.desktop";
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Notebook\nExec="
                         << MIVORA_NOTEBOOK_WINDOW_PATH
                         << "\nStartupWMClass=mivora_notebook_window\n";
    entry_ = entry;

    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr) << "Xvfb did not start";
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", server_->display().c_str());
    windowManager_ = platformtest::startOpenbox();
    ASSERT_NE(windowManager_, nullptr) << "openbox did not start";
    x_ = XcbConnection::open();
    ASSERT_NE(x_, nullptr);

    // A session bus of its own with the accessibility bus launcher on it, where the program
    // and the tree ask for the accessibility bus.
    session_ = std::make_unique<BackgroundProgram>(
        std::vector<std::string>{"dbus-run-session", "--", kBusLauncher, "--launch-immediately"});
    std::string address;
    ASSERT_TRUE(eventually([&] {
      address = sessionBusOf(session_->pid(), kBusLauncher);
      return !address.empty();
    })) << "the session bus did not start";
    busAddress_ = std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    alwaysOn_ = std::make_unique<ScopedEnvironment>("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    windows_ = X11WindowManager::connect();
    ASSERT_NE(windows_, nullptr);
    tree_ = std::make_shared<AtspiAccessibilityTree>([this] { return windows_->windows(); });
  }

  void TearDown() override {
    programs_.clear();
    if (session_) endChildrenOf(session_->pid());
    session_.reset();
    tree_.reset();
    windows_.reset();
    x_.reset();
    windowManager_.reset();
    busAddress_.reset();
    alwaysOn_.reset();
    display_.reset();
    server_.reset();
    if (!entry_.empty()) fs::remove(entry_);
  }

  void openNotebook(const std::string& title, std::vector<std::string> tabs) {
    std::vector<std::string> arguments = {MIVORA_NOTEBOOK_WINDOW_PATH, title};
    arguments.insert(arguments.end(), tabs.begin(), tabs.end());
    programs_.push_back(std::make_unique<BackgroundProgram>(std::move(arguments)));
  }

  // A fresh walk: every call is a new provider over the real desktop.
  std::vector<SearchCandidate> walk() {
    auto services = LiveServices::windowServices();
    services.windows = [this] { return windows_->windows(); };
    services.accessibility = [this] { return tree_; };
    services.trusted = [] { return true; };
    services.recordObservations = [](auto) {};
    services.clock = std::make_shared<ManualClock>();
    return *WindowCandidateProvider(services).fetchCandidates(SearchIntent({}));
  }

  const SearchCandidate* find(const std::vector<SearchCandidate>& candidates,
                              const std::string& id) {
    for (const SearchCandidate& candidate : candidates) {
      if (candidate.id() == id) return &candidate;
    }
    return nullptr;
  }

  xcb_window_t activeWindow() {
    const auto active = x_->windows(x_->root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active.front();
  }

  ActionDispatcher dispatcher(ManualMainLoop& loop) {
    auto services = LiveServices::actionDispatcher(loop);
    services.windows = windows_;
    services.accessibility = tree_;
    return ActionDispatcher(std::move(services));
  }

  fs::path entry_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ScopedEnvironment> display_;
  std::unique_ptr<ScopedEnvironment> busAddress_;
  std::unique_ptr<ScopedEnvironment> alwaysOn_;
  std::unique_ptr<BackgroundProgram> windowManager_;
  std::unique_ptr<BackgroundProgram> session_;
  std::vector<std::unique_ptr<BackgroundProgram>> programs_;
  std::unique_ptr<XcbConnection> x_;
  std::shared_ptr<X11WindowManager> windows_;
  std::shared_ptr<AtspiAccessibilityTree> tree_;
};

TEST_F(WindowSourceUnderAccessibilityBusTest, aNotebookOffersItsWindowAndTabsAndChoosingThemActs) {
  openNotebook("Ledger Window", {"Accounts"});
  ASSERT_TRUE(eventually([this] { return windows_->windows().size() == 1; }));
  openNotebook("Notebook Window", {"Quarterly Report", "Tetris Notes", "Inbox"});

  // The most recently raised window first.
  const std::vector<std::string> expected = {"Notebook Window", "Quarterly Report", "Tetris Notes",
                                             "Inbox", "Ledger Window", "Accounts"};
  std::vector<SearchCandidate> candidates;
  EXPECT_TRUE(eventually([&] {
    candidates = walk();
    return titlesOf(candidates) == expected;
  })) << testing::PrintToString(titlesOf(candidates));
  // Reported, not checked: what one walk of this desktop costs.
  const auto started = std::chrono::steady_clock::now();
  walk();
  RecordProperty("walk_us", static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - started)
                                                 .count()));
  const SearchCandidate* notebook = find(candidates, "win::org.example.Notebook::Notebook Window");
  ASSERT_NE(notebook, nullptr);
  EXPECT_EQ(notebook->subtitle(), "Notebook");
  const auto tetris = std::ranges::find(candidates, "Tetris Notes", &SearchCandidate::title);
  ASSERT_NE(tetris, candidates.end());
  EXPECT_TRUE(tetris->id().starts_with("tab::org.example.Notebook::"));
  EXPECT_EQ(tetris->subtitle(), "Notebook · Tab");
  EXPECT_EQ(tetris->metadataValue(std::string(MetadataKey::parentWindowTitle)), "Notebook Window");

  const auto windowList = windows_->windows();
  ASSERT_EQ(windowList.size(), 2u);
  const auto notebookWindow = std::ranges::find(windowList, "Notebook Window", &DesktopWindow::title);
  const auto ledgerWindow = std::ranges::find(windowList, "Ledger Window", &DesktopWindow::title);
  ASSERT_NE(notebookWindow, windowList.end());
  ASSERT_NE(ledgerWindow, windowList.end());
  const std::int64_t notebookProcess = notebookWindow->processId;
  ASSERT_TRUE(eventually([&] { return tabIsSelected(notebookProcess, "Quarterly Report"); }));
  ASSERT_FALSE(tabIsSelected(notebookProcess, "Tetris Notes"));

  ManualMainLoop loop;
  auto actions = dispatcher(loop);
  actions.execute(*tetris, SearchAction::open, "", std::nullopt, std::nullopt);
  EXPECT_TRUE(eventually([&] { return tabIsSelected(notebookProcess, "Tetris Notes"); }));
  EXPECT_FALSE(tabIsSelected(notebookProcess, "Quarterly Report"));

  // The ledger lies under the notebook; its row brings it to the front.
  const SearchCandidate* ledger = find(candidates, "win::org.example.Notebook::Ledger Window");
  ASSERT_NE(ledger, nullptr);
  actions.execute(*ledger, SearchAction::open, "", std::nullopt, std::nullopt);
  EXPECT_TRUE(eventually([&] { return activeWindow() == ledgerWindow->id; }));
}

}  // namespace
}  // namespace mivora
