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
  // A wrapped label asks for a wide minimum of its own; the container's width decides.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  setFont(LauncherStyle::font(kCaptionPx));
  applyStyle();
}

void FootnoteText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyStyle();
}

// A style sheet colour, not a palette role: a role set here does not survive the move into a
// settings card, whose style sheet colours its text.
void FootnoteText::applyStyle() {
  const QString sheet = QStringLiteral("color: %1;").arg(
      LauncherStyle::secondary(LauncherStyle::isDark(this)).name(QColor::HexArgb));
  if (styleSheet() != sheet) setStyleSheet(sheet);
}

}  // namespace mivora
