#include "ui/components/FootnoteText.h"

#include <QEvent>

#include "ui/launcher/LauncherStyle.h"

namespace mivora {

namespace {
constexpr double kCaptionPx = 11;
}

FootnoteText::FootnoteText(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setFont(LauncherStyle::font(kCaptionPx));
  applyStyle();
}

void FootnoteText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyStyle();
}

void FootnoteText::applyStyle() {
  QPalette colours = palette();
  const QColor secondary = LauncherStyle::secondary(LauncherStyle::isDark(this));
  if (colours.color(QPalette::WindowText) == secondary) return;
  colours.setColor(QPalette::WindowText, secondary);
  setPalette(colours);
}

}  // namespace mivora
