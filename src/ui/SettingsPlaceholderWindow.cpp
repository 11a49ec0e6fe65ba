#include "ui/SettingsPlaceholderWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <sstream>
#include <variant>

#include "core/model/KeyHint.h"
#include "core/model/UserSettings.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

std::string describe(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using Value = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<Value, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<Value, std::string>) {
          const std::string keys = KeyHint::hotkeyText(v);
          return "\"" + v + "\"" + (keys == v ? "" : " (" + keys + ")");
        } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
          std::string list;
          for (const auto& item : v) list += (list.empty() ? "" : ", ") + item;
          return "[" + list + "]";
        } else {
          std::ostringstream text;
          text << v;
          return text.str();
        }
      },
      value);
}

}  // namespace

QString SettingsPlaceholderWindow::hotkeyLabelText(std::string_view storedHotkeyName) {
  return QStringLiteral("Show and hide Orvanta: ") +
         QString::fromStdString(KeyHint::hotkeyText(storedHotkeyName));
}

QString SettingsPlaceholderWindow::settingsList() {
  std::string text;
  for (const auto& [key, value] : UserSettings::registeredDefaults()) {
    text += key + " = " + describe(value) + "\n";
  }
  return QString::fromStdString(text);
}

SettingsPlaceholderWindow::SettingsPlaceholderWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Orvanta Settings"));
  setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("The settings pages are not built yet. Your settings are kept in %1; "
                     "these are their names and defaults:")
          .arg(QString::fromStdString(paths::userDefaultsFile().string())),
      this);
  intro->setWordWrap(true);
  intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* list = new QPlainTextEdit(settingsList(), this);
  list->setReadOnly(true);
  auto* hotkey = new QLabel(hotkeyLabelText(UserSettings::shared()->hotkeyDisplayName()), this);
  hotkey->setTextFormat(Qt::PlainText);
  layout->addWidget(hotkey);
  layout->addWidget(intro);
  layout->addWidget(list);
}

}  // namespace mivora
