#include "platform/linux/AtspiAccessibilityTree.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/runtime/Text.h"
#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

using Attribute = AccessibilityElement::Attribute;
using Clock = std::chrono::steady_clock;

// The library keeps one connection for the process; every call holds this.
std::mutex& busMutex() {
  static std::mutex mutex;
  return mutex;
}

// The main context the library attaches its connection to, which no loop runs.
GMainContext* privateContext() {
  static GMainContext* const context = g_main_context_new();
  return context;
}

// Lets go of the signals that arrived since the last call, unread. Holds the bus lock.
void dropPendingSignals() {
  while (g_main_context_iteration(privateContext(), FALSE)) {
  }
}

// Whether one application still answers, and how long one message to it may take; shared by
// every element of its tree.
struct Answering {
  explicit Answering(std::chrono::milliseconds timeout) : timeout(timeout) {}
  std::atomic<bool> answers{true};
  const std::chrono::milliseconds timeout;
};
using Responsiveness = std::shared_ptr<Answering>;

// Runs one message to the application; marks it unresponsive when the answer took the whole
// time-out. Nothing is sent to an application already found unresponsive.
template <typename Call>
bool ask(const Responsiveness& responsive, Call&& call) {
  if (!responsive->answers.load()) return false;
  const auto start = Clock::now();
  const bool answered = std::forward<Call>(call)();
  if (Clock::now() - start >= responsive->timeout) responsive->answers.store(false);
  return answered;
}

// "push button" → "AXPushButton".
std::string upperCamelRole(const std::string& name) {
  std::string role = "AX";
  bool startOfWord = true;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_') {
      startOfWord = true;
      continue;
    }
    role += startOfWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    startOfWord = false;
  }
  return role;
}

std::string takeText(gchar* text) {
  const gio::Text owned(text);
  return text::utf8(text::codePoints(gio::textOrEmpty(owned.get())));
}

class AtspiElement final : public AccessibilityElement {
 public:
  AtspiElement(AtspiAccessible* accessible, Responsiveness responsive)
      : accessible_(ATSPI_ACCESSIBLE(g_object_ref(accessible))),
        responsive_(std::move(responsive)) {}
  ~AtspiElement() override {
    std::lock_guard lock(busMutex());
    g_object_unref(accessible_);
  }
  AtspiElement(const AtspiElement&) = delete;
  AtspiElement& operator=(const AtspiElement&) = delete;

  std::optional<std::string> attribute(Attribute attribute) const override {
    std::lock_guard lock(busMutex());
    switch (attribute) {
      case Attribute::role: return roleName();
      case Attribute::subrole:
        if (role() == ATSPI_ROLE_PAGE_TAB) return "AXTabButton";
        return std::nullopt;
      case Attribute::roleDescription:
        if (role() == ATSPI_ROLE_PAGE_TAB) return "tab";
        if (role() == ATSPI_ROLE_PAGE_TAB_LIST) return "tab group";
        return std::nullopt;
      case Attribute::identifier: return textCall(atspi_accessible_get_accessible_id);
      case Attribute::title: return textCall(atspi_accessible_get_name);
      case Attribute::description: return textCall(atspi_accessible_get_description);
      case Attribute::value: return valueText();
    }
    return std::nullopt;
  }

  std::vector<std::shared_ptr<AccessibilityElement>> children() const override {
    std::lock_guard lock(busMutex());
    gint count = 0;
    if (!ask(responsive_, [&] {
          count = atspi_accessible_get_child_count(accessible_, nullptr);
          return count > 0;
        })) {
      return {};
    }
    std::vector<std::shared_ptr<AccessibilityElement>> list;
    for (gint index = 0; index < count; ++index) {
      AtspiAccessible* child = nullptr;
      ask(responsive_, [&] {
        child = atspi_accessible_get_child_at_index(accessible_, index, nullptr);
        return child != nullptr;
      });
      if (child == nullptr) continue;
      list.push_back(std::make_shared<AtspiElement>(child, responsive_));
      g_object_unref(child);
    }
    return list;
  }

  bool press() override {
    std::lock_guard lock(busMutex());
    return doNamedAction() || selectInParent();
  }

  bool raise() override {
    std::lock_guard lock(busMutex());
    return grabFocus();
  }

  void setValue(int value) override {
    std::lock_guard lock(busMutex());
    gio::Object<AtspiValue> iface(atspi_accessible_get_value_iface(accessible_));
    if (!iface) return;
    ask(responsive_, [&] {
      return atspi_value_set_current_value(iface.get(), value, nullptr) != FALSE;
    });
  }

  void setFocused(bool focused) override {
    if (!focused) return;  // the bus has no way to give the focus away
    std::lock_guard lock(busMutex());
    grabFocus();
  }

 private:
  AtspiRole role() const {
    AtspiRole role = ATSPI_ROLE_INVALID;
    ask(responsive_, [&] {
      role = atspi_accessible_get_role(accessible_, nullptr);
      return role != ATSPI_ROLE_INVALID;
    });
    return role;
  }

  std::optional<std::string> roleName() const {
    switch (const AtspiRole current = role()) {
      case ATSPI_ROLE_INVALID: return std::nullopt;
      case ATSPI_ROLE_PAGE_TAB: return "AXRadioButton";
      case ATSPI_ROLE_PAGE_TAB_LIST: return "AXTabGroup";
      case ATSPI_ROLE_SCROLL_PANE: return "AXScrollArea";
      case ATSPI_ROLE_DOCUMENT_WEB: return "AXWebArea";
      default: return upperCamelRole(takeText(atspi_role_get_name(current)));
    }
  }

  std::optional<std::string> textCall(gchar* (*call)(AtspiAccessible*, GError**)) const {
    gchar* text = nullptr;
    GError* failure = nullptr;
    ask(responsive_, [&] {
      text = call(accessible_, &failure);
      return failure == nullptr;
    });
    if (failure != nullptr) {
      g_error_free(failure);
      g_free(text);
      return std::nullopt;
    }
    return takeText(text);
  }

  // The Text interface's whole text, else the Value interface's text or number.
  std::optional<std::string> valueText() const {
    if (gio::Object<AtspiText> iface{atspi_accessible_get_text_iface(accessible_)}) {
      gchar* text = nullptr;
      if (ask(responsive_, [&] {
            text = atspi_text_get_text(iface.get(), 0, -1, nullptr);
            return text != nullptr;
          })) {
        return takeText(text);
      }
      return std::nullopt;
    }
    gio::Object<AtspiValue> iface(atspi_accessible_get_value_iface(accessible_));
    if (!iface) return std::nullopt;
    gchar* text = nullptr;
    ask(responsive_, [&] {
      text = atspi_value_get_text(iface.get(), nullptr);
      return text != nullptr;
    });
    if (text != nullptr && *text != '\0') return takeText(text);
    g_free(text);
    double number = 0;
    GError* failure = nullptr;
    ask(responsive_, [&] {
      number = atspi_value_get_current_value(iface.get(), &failure);
      return failure == nullptr;
    });
    if (failure != nullptr) {
      g_error_free(failure);
      return std::nullopt;
    }
    if (number == std::floor(number) && std::abs(number) < 1e15) {
      return std::to_string(static_cast<long long>(number));
    }
    return std::to_string(number);
  }

  bool doNamedAction() {
    gio::Object<AtspiAction> iface(atspi_accessible_get_action_iface(accessible_));
    if (!iface) return false;
    gint count = 0;
    ask(responsive_, [&] {
      count = atspi_action_get_n_actions(iface.get(), nullptr);
      return count > 0;
    });
    for (gint index = 0; index < count; ++index) {
      gchar* name = nullptr;
      ask(responsive_, [&] {
        name = atspi_action_get_action_name(iface.get(), index, nullptr);
        return name != nullptr;
      });
      const std::string action = text::lowercased(takeText(name));
      if (!isPressAction(action)) continue;
      return ask(responsive_, [&] {
        return atspi_action_do_action(iface.get(), index, nullptr) != FALSE;
      });
    }
    return false;
  }

  // Toolkits name the action that presses a control differently: browsers' page tabs offer
  // "switch" or "doDefault" where buttons offer "click", "activate" or "press".
  static bool isPressAction(const std::string& lowercasedName) {
    static constexpr std::array kNames = {"click", "activate", "press", "switch", "dodefault"};
    return std::find(kNames.begin(), kNames.end(), lowercasedName) != kNames.end();
  }

  bool selectInParent() {
    gint index = -1;
    AtspiAccessible* parent = nullptr;
    ask(responsive_, [&] {
      index = atspi_accessible_get_index_in_parent(accessible_, nullptr);
      parent = atspi_accessible_get_parent(accessible_, nullptr);
      return parent != nullptr;
    });
    if (parent == nullptr) return false;
    const gio::Object<AtspiAccessible> owner(parent);
    gio::Object<AtspiSelection> selection(atspi_accessible_get_selection_iface(parent));
    if (!selection || index < 0) return false;
    return ask(responsive_, [&] {
      return atspi_selection_select_child(selection.get(), index, nullptr) != FALSE;
    });
  }

  bool grabFocus() {
    gio::Object<AtspiComponent> iface(atspi_accessible_get_component_iface(accessible_));
    if (!iface) return false;
    return ask(responsive_,
               [&] { return atspi_component_grab_focus(iface.get(), nullptr) != FALSE; });
  }

  AtspiAccessible* accessible_;
  Responsiveness responsive_;
};

// The application of the process on the bus, with a fresh responsiveness; nothing when no
// application of that process is registered. Holds the bus lock.
gio::Object<AtspiAccessible> applicationOfProcess(std::int64_t processId,
                                                  const Responsiveness& responsive) {
  if (processId <= 0) return nullptr;
  const gio::Object<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  // The library keeps what it read, and would learn of changes only from signals that nobody
  // dispatches here: everything is asked afresh.
  atspi_accessible_clear_cache(desktop.get());
  const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint index = 0; index < count; ++index) {
    gio::Object<AtspiAccessible> application(
        atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
    if (!application) continue;
    guint pid = 0;
    ask(responsive, [&] {
      GError* failure = nullptr;
      pid = atspi_accessible_get_process_id(application.get(), &failure);
      if (failure != nullptr) g_error_free(failure);
      return pid != 0;
    });
    if (pid == static_cast<guint>(processId)) return application;
  }
  return nullptr;
}

}  // namespace

AtspiAccessibilityTree::AtspiAccessibilityTree(WindowList windows,
                                               std::chrono::milliseconds messageTimeout)
    : windows_(std::move(windows)), messageTimeout_(messageTimeout) {}

bool AtspiAccessibilityTree::connected() {
  std::call_once(connecting_, [this] {
    std::lock_guard lock(busMutex());
    // Without a session bus the library would try to start one; there is no tree then.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr &&
        std::getenv("AT_SPI_BUS_ADDRESS") == nullptr) {
      return;
    }
    const int status = atspi_init();
    connected_ = status == 0 || status == 1;  // 1: this process had connected already
    if (!connected_) return;
    const auto timeout = static_cast<gint>(messageTimeout_.count());
    atspi_set_timeout(timeout, timeout);
    // A context nobody runs: the library's messages are read only while a call waits, never
    // by the program's own main loop on another thread.
    atspi_set_main_context(privateContext());
  });
  return connected_;
}

std::shared_ptr<AccessibilityElement> AtspiAccessibilityTree::applicationElement(
    const RunningApplication& application) {
  if (!connected()) return nullptr;
  for (const DesktopWindow& window : windows_()) {
    if (window.applicationId != application.id) continue;
    std::lock_guard lock(busMutex());
    dropPendingSignals();
    auto responsive = std::make_shared<Answering>(messageTimeout_);
    if (const auto found = applicationOfProcess(window.processId, responsive)) {
      return std::make_shared<AtspiElement>(found.get(), responsive);
    }
  }
  return nullptr;
}

std::shared_ptr<AccessibilityElement> AtspiAccessibilityTree::windowElement(
    const DesktopWindow& window) {
  if (!connected()) return nullptr;
  std::lock_guard lock(busMutex());
  dropPendingSignals();
  auto responsive = std::make_shared<Answering>(messageTimeout_);
  const auto application = applicationOfProcess(window.processId, responsive);
  if (!application) return nullptr;
  const gint count = atspi_accessible_get_child_count(application.get(), nullptr);
  for (gint index = 0; index < count && responsive->answers.load(); ++index) {
    gio::Object<AtspiAccessible> child;
    ask(responsive, [&] {
      child.reset(atspi_accessible_get_child_at_index(application.get(), index, nullptr));
      return child != nullptr;
    });
    if (!child) continue;
    std::string name;
    ask(responsive, [&] {
      name = takeText(atspi_accessible_get_name(child.get(), nullptr));
      return true;
    });
    if (name == window.title) return std::make_shared<AtspiElement>(child.get(), responsive);
  }
  return nullptr;
}

}  // namespace mivora
