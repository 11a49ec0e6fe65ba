#include "ui/settings/LocalModelInstallRowView.h"

#include <memory>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/FootnoteText.h"
#include "ui/components/PrimaryPill.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SearchSpinner.h"
#include "ui/launcher/SymbolIcons.h"
#include "ui/settings/SettingsForm.h"

namespace mivora {
namespace {

using Row = LocalModelInstallRow;
using Action = Row::Action;

QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Download, Cancel and Remove sit at the end of the status line; the others below it.
bool onStatusLine(Action action) {
  return action == Action::download || action == Action::cancel || action == Action::remove;
}

// Buttons with a border; the others are plain.
bool bordered(Action action) {
  return action == Action::download || action == Action::fix || action == Action::tryAgain;
}

QColor toneColor(Row::Tone tone, const QWidget* widget) {
  switch (tone) {
    case Row::Tone::green: return QColor(0x34, 0xa8, 0x53);
    case Row::Tone::orange: return QColor(0xe8, 0x86, 0x0c);
    case Row::Tone::secondary: return SettingsForm::secondaryColor(widget);
  }
  return SettingsForm::secondaryColor(widget);
}

std::string_view symbolName(Row::Symbol symbol) {
  switch (symbol) {
    case Row::Symbol::info: return "exclamationmark.circle.fill";
    case Row::Symbol::checkmark: return "checkmark.circle.fill";
    case Row::Symbol::warning: return "exclamationmark.triangle.fill";
    case Row::Symbol::none:
    case Row::Symbol::spinner: return {};
  }
  return {};
}

QFont captionFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setPointSizeF(font.pointSizeF() * 0.88);
  return font;
}

}  // namespace

LocalModelInstallRowView::LocalModelInstallRowView(const Row& row, Style style,
                                                   std::function<void(Action)> perform,
                                                   QWidget* parent)
    : QWidget(parent), style_(style), perform_(std::move(perform)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(row.actions.size() > 1 ? 6 : 4);
  layout->addWidget(statusLine(row));
  if (row.bar != Row::Bar::none) {
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("installProgress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    if (row.bar == Row::Bar::determinate) {
      bar->setRange(0, 1000);
      bar->setValue(static_cast<int>(row.fraction * 1000 + 0.5));
    } else {
      bar->setRange(0, 0);
    }
    layout->addWidget(bar);
  }
  // Owned here until it holds a control: a row without one adds no line below.
  auto below = std::make_unique<QHBoxLayout>();
  below->setSpacing(10);
  bool anyBelow = false;
  for (const Action action : row.actions) {
    if (onStatusLine(action)) continue;
    // "Show Log" stands apart at the end of the line.
    if (action == Action::showLog) below->addStretch(1);
    below->addWidget(control(action));
    anyBelow = true;
  }
  if (anyBelow) {
    below->addStretch(1);
    layout->addLayout(below.release());
  }
  if (!row.footnote.empty()) layout->addWidget(new FootnoteText(qt(row.footnote), this));
}

QWidget* LocalModelInstallRowView::statusLine(const Row& row) {
  auto* line = new QWidget(this);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  if (row.symbol == Row::Symbol::spinner) {
    layout->addWidget(new SearchSpinner(line), 0, Qt::AlignTop);
  } else if (row.symbol != Row::Symbol::none) {
    auto* symbol = new QLabel(line);
    // As high as the text's first line, so the symbol sits beside it.
    const QFont font = style_ == Style::settings ? captionFont(this) : this->font();
    symbol->setFixedHeight(QFontMetrics(font).height());
    symbol->setPixmap(SymbolIcons::pixmap(symbolName(row.symbol), 14, toneColor(row.tone, this),
                                          devicePixelRatioF()));
    layout->addWidget(symbol, 0, Qt::AlignTop);
  }
  auto* text = new QLabel(qt(row.text), line);
  text->setObjectName(QStringLiteral("installStatus"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  if (style_ == Style::settings) text->setFont(captionFont(this));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(toneColor(row.tone, this).name(QColor::HexArgb)));
  layout->addWidget(text, 1);
  for (const Action action : row.actions) {
    if (onStatusLine(action)) layout->addWidget(control(action), 0, Qt::AlignVCenter);
  }
  return line;
}

QWidget* LocalModelInstallRowView::control(Action action) {
  const QString title = qt(Row::title(action));
  // The click may lead to a new drawing of this row: the action runs after it.
  auto run = [this, action] {
    QMetaObject::invokeMethod(
        this, [perform = perform_, action] { perform(action); }, Qt::QueuedConnection);
  };
  if (style_ == Style::firstRun && bordered(action)) {
    auto* pill = new PrimaryPill(title, true, run, this);
    pill->setObjectName(title);
    return pill;
  }
  auto* button = new QPushButton(title, this);
  button->setObjectName(title);
  button->setFlat(!bordered(action));
  if (!bordered(action)) {
    button->setCursor(Qt::PointingHandCursor);
    if (style_ == Style::settings) button->setFont(captionFont(this));
    const QColor color = style_ == Style::firstRun || action != Action::showLog
                             ? (style_ == Style::firstRun ? LauncherStyle::accent()
                                                          : palette().color(QPalette::ButtonText))
                             : SettingsForm::secondaryColor(this);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: %1; }")
                              .arg(color.name(QColor::HexArgb)));
  }
  connect(button, &QPushButton::clicked, this, run);
  return button;
}

}  // namespace mivora
