#pragma once

#include <QWidget>

namespace mivora {

struct SettingsPageContext;

// The Privacy & Permissions page: the permissions, what leaves the computer, clearing data.
class PrivacyPage : public QWidget {
 public:
  explicit PrivacyPage(const SettingsPageContext& context, QWidget* parent = nullptr);
};

}  // namespace mivora
