#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace mivora {

// The freedesktop icon theme the launcher's icons come from. Qt finds theme icons only with a
// theme name and the folders to search; sessions without a desktop's platform theme (bare X
// servers, the offscreen platform) set no usable theme, so the launcher then uses Adwaita, the
// theme it is installed with.
class IconTheme {
 public:
  static constexpr const char* kFallbackTheme = "Adwaita";

  // Main thread. Sets the theme up at the first call; later calls do nothing.
  static void ensureReady();

  // Main thread. The theme's icon of that name (its own or an inherited theme's, else a
  // standalone file of the fallback folders), or nothing when none has it.
  static std::optional<QIcon> icon(const QString& name);
};

}  // namespace mivora
