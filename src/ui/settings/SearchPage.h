#pragma once

#include <QWidget>

namespace mivora {

struct SettingsPageContext;

// The Search page: Local AI, sources, context, folders and the index.
class SearchPage : public QWidget {
 public:
  explicit SearchPage(const SettingsPageContext& context, QWidget* parent = nullptr);
};

}  // namespace mivora
