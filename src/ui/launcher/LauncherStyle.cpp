#include "ui/launcher/LauncherStyle.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace mivora {
namespace {

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace

bool LauncherStyle::isDark(const QWidget* widget) {
  const QPalette palette = widget ? widget->palette() : QApplication::palette();
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor LauncherStyle::primary(bool dark, double opacity) {
  return withOpacity(dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217), opacity);
}

QColor LauncherStyle::secondary(bool dark, double opacity) {
  return withOpacity(dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128), opacity);
}

QColor LauncherStyle::tertiary(bool dark, double opacity) {
  return withOpacity(dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66), opacity);
}

QColor LauncherStyle::accent(double opacity) { return withOpacity(QColor(10, 122, 255), opacity); }

QColor LauncherStyle::white(double opacity) { return withOpacity(QColor(255, 255, 255), opacity); }

QColor LauncherStyle::black(double opacity) { return withOpacity(QColor(0, 0, 0), opacity); }

QColor LauncherStyle::named(std::string_view name, double opacity) {
  struct Named {
    std::string_view name;
    QColor color;
  };
  static const Named kColors[] = {
      {"blue", QColor(10, 132, 255)},   {"cyan", QColor(50, 173, 230)},
      {"indigo", QColor(94, 92, 230)},  {"purple", QColor(175, 82, 222)},
      {"teal", QColor(48, 176, 199)},   {"orange", QColor(255, 149, 0)},
      {"pink", QColor(255, 45, 85)},    {"red", QColor(255, 59, 48)},
      {"yellow", QColor(255, 204, 0)},  {"green", QColor(52, 199, 89)},
      {"white", QColor(255, 255, 255)}, {"black", QColor(0, 0, 0)},
      {"clear", QColor(0, 0, 0, 0)},
  };
  for (const Named& entry : kColors) {
    if (entry.name == name) return withOpacity(entry.color, opacity);
  }
  return accent(opacity);
}

QFont LauncherStyle::font(double pixelSize, QFont::Weight weight, bool rounded) {
  QFont font = QApplication::font();
  // Qt takes fractional sizes only in points; convert at the logical 96 dots per inch that
  // device-independent pixels are measured in.
  font.setPointSizeF(pixelSize * 72.0 / 96.0);
  font.setWeight(weight);
  if (rounded) font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace mivora
