#include "ui/onboarding/OnboardingWindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "core/model/UserSettings.h"
#include "core/shell/settings/LocalModelInstallTexts.h"
#include "ui/components/PrimaryPill.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"
#include "ui/onboarding/ClickableText.h"
#include "ui/onboarding/ProgressDots.h"
#include "ui/settings/LocalModelInstallRowView.h"
#include "ui/settings/PermissionRow.h"
#include "ui/settings/SettingsForm.h"

namespace mivora {
namespace {

using Step = OnboardingStep;

constexpr int kHeaderTile = 46;
constexpr int kWelcomeIcon = 84;

QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* text(const QString& shown, QWidget* parent, double scale = 1.0,
             QFont::Weight weight = QFont::Normal, std::optional<QColor> color = std::nullopt) {
  auto* label = new QLabel(shown, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(weight);
  label->setFont(font);
  if (color) label->setStyleSheet(QStringLiteral("color: %1;").arg(color->name(QColor::HexArgb)));
  return label;
}

// A white symbol on a rounded tile filled with a gradient of the accent colour.
QLabel* accentTile(std::string_view symbol, int side, QWidget* parent) {
  QPixmap picture(side * 2, side * 2);
  picture.setDevicePixelRatio(2);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, side);
    fill.setColorAt(0, LauncherStyle::accent().lighter(125));
    fill.setColorAt(1, LauncherStyle::accent());
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.24, side * 0.24);
    const int inner = side * 11 / 20;
    painter.drawPixmap((side - inner) / 2, (side - inner) / 2,
                       SymbolIcons::pixmap(symbol, inner, Qt::white, 2));
  }
  auto* tile = new QLabel(parent);
  tile->setFixedSize(side, side);
  tile->setPixmap(picture);
  return tile;
}

// A rounded card filled with the secondary colour at the given opacity.
QFrame* card(QWidget* parent, double opacity) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("card"));
  const QColor fill = LauncherStyle::secondary(LauncherStyle::isDark(parent), opacity);
  frame->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border-radius: 10px; }")
                           .arg(fill.name(QColor::HexArgb)));
  return frame;
}

}  // namespace

OnboardingWindow::OnboardingWindow(OnboardingStep start, OnboardingModel::Services services,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
  setWindowTitle(QStringLiteral("Set Up Orvanta"));
  setObjectName(QStringLiteral("onboarding"));
  setFixedSize(kWidth, kHeight);
  services.raiseWindow = [this] { bringToFront(); };
  model_ = std::make_unique<OnboardingModel>(start, std::move(services));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  model_->setOnChange([this] { render(); });
  render();
  poll_ = new QTimer(this);
  poll_->setInterval(1000);
  connect(poll_, &QTimer::timeout, this, [this] { model_->pollPermissions(); });
  poll_->start();
}

OnboardingWindow::~OnboardingWindow() { model_->setOnChange({}); }

void OnboardingWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  model_->appeared();
}

// Colours are chosen when a page is made: a new palette draws it again.
void OnboardingWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && content_) render();
}

// A window manager that refuses to hand over the focus still lets it be raised.
void OnboardingWindow::bringToFront() {
  raise();
  activateWindow();
}

void OnboardingWindow::render() {
  // The old drawing may be running the click that asked for this one: it goes afterwards.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(28, 20, 28, 16);
  column->setSpacing(16);
  column->addWidget(new ProgressDots(static_cast<int>(kOnboardingSteps.size()),
                                     static_cast<int>(model_->step()), content_),
                    0, Qt::AlignHCenter);
  column->addWidget(page(), 1);
  auto* divider = new QFrame(content_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(
      LauncherStyle::secondary(LauncherStyle::isDark(this), 0.25).name(QColor::HexArgb)));
  column->addWidget(divider);
  column->addWidget(footer());
  layout_->addWidget(content_);
}

QWidget* OnboardingWindow::page() {
  switch (model_->step()) {
    case Step::welcome: return welcomePage();
    case Step::model: return modelPage();
    case Step::permissions: return permissionsPage();
    case Step::ready: return readyPage();
  }
  return new QWidget(content_);
}

QWidget* OnboardingWindow::header(std::string_view symbol, const QString& title,
                                  const QString& subtitle) {
  auto* row = new QWidget(content_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(accentTile(symbol, kHeaderTile, row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(text(title, row, 1.35, QFont::Bold));
  texts->addWidget(text(subtitle, row, 1.0, QFont::Normal, SettingsForm::secondaryColor(this)));
  layout->addLayout(texts, 1);
  return row;
}

QWidget* OnboardingWindow::welcomePage() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("welcomePage"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 12, 24, 0);
  layout->setSpacing(12);
  layout->addWidget(accentTile("magnifyingglass", kWelcomeIcon, page), 0, Qt::AlignHCenter);
  auto* title = text(QStringLiteral("Welcome to Orvanta"), page, 1.9, QFont::Bold);
  title->setAlignment(Qt::AlignHCenter);
  layout->addWidget(title);
  auto* lead = text(
      QStringLiteral("Find any file, app, window, tab or thing you saw \u2014 just describe it."),
      page, 1.0, QFont::Normal, SettingsForm::secondaryColor(this));
  lead->setAlignment(Qt::AlignHCenter);
  layout->addWidget(lead);
  layout->addSpacing(10);
  struct Bullet {
    std::string_view symbol;
    const char* title;
    const char* detail;
  };
  // Local AI is promised only where it can run.
  const Bullet ranking =
      model_->localAICanRun()
          ? Bullet{"sparkles", "AI that runs on this computer",
                   "A small model ranks your results offline."}
          : Bullet{"sparkles", "Learns what you choose",
                   "The results you open rise to the top, on this computer."};
  const Bullet bullets[] = {
      ranking, {"lock.fill", "Private by design", "Nothing you search for leaves your computer."}};
  for (const auto& bullet : bullets) {
    auto* row = new QWidget(page);
    row->setObjectName(QStringLiteral("feature"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(60, 0, 40, 0);
    line->setSpacing(8);
    auto* symbol = new QLabel(row);
    symbol->setFixedWidth(28);
    symbol->setPixmap(SymbolIcons::pixmap(bullet.symbol, 18, LauncherStyle::accent(),
                                          devicePixelRatioF()));
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(text(QString::fromUtf8(bullet.title), row, 1.0, QFont::DemiBold));
    texts->addWidget(text(QString::fromUtf8(bullet.detail), row, 1.0, QFont::Normal,
                          SettingsForm::secondaryColor(this)));
    line->addLayout(texts, 1);
    layout->addWidget(row);
  }
  layout->addStretch(1);
  return page;
}

QWidget* OnboardingWindow::modelPage() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("modelPage"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(header("sparkles", QStringLiteral("Download Local AI"),
                           QString::fromStdString(model_->modelSubtitle())));
  const auto row = model_->modelCard();
  auto* status = card(page, 0.08);
  auto* inside = new QVBoxLayout(status);
  inside->setContentsMargins(14, 12, 14, 12);
  inside->addWidget(new LocalModelInstallRowView(
      row, LocalModelInstallRowView::Style::firstRun,
      [model = model_.get()](LocalModelInstallRow::Action action) { model->perform(action); },
      status));
  layout->addWidget(status);
  if (row.showsLargerModelSwitch) {
    auto* larger = new QCheckBox(qt(LocalModelInstallTexts::kLargerModelOnFirstRun), page);
    larger->setObjectName(QStringLiteral("largerModel"));
    larger->setChecked(model_->settings().vizaPreferredModelIsStandard());
    connect(larger, &QCheckBox::toggled, this, [this](bool on) {
      QMetaObject::invokeMethod(
          this, [this, on] { model_->setPrefersStandardModel(on); }, Qt::QueuedConnection);
    });
    layout->addWidget(larger);
  }
  layout->addStretch(1);
  return page;
}

QWidget* OnboardingWindow::permissionsPage() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("permissionsPage"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(header(
      "lock.fill", QStringLiteral("Allow access"),
      QStringLiteral("Two permissions let Orvanta search everywhere. Linux doesn't ask for them: "
                     "each row says what it needs \u2014 set that up, then come back.")));
  const auto recheck = [this] {
    QMetaObject::invokeMethod(this, [this] { model_->recheckPermissions(); }, Qt::QueuedConnection);
  };
  auto* essential = card(page, 0.08);
  auto* rows = new QVBoxLayout(essential);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  bool first = true;
  for (const auto permission : essentialPermissions()) {
    if (!first) {
      auto* divider = new QFrame(essential);
      divider->setFrameShape(QFrame::HLine);
      divider->setStyleSheet(QStringLiteral("color: %1; margin-left: 54px;")
                                 .arg(LauncherStyle::secondary(LauncherStyle::isDark(this), 0.2)
                                          .name(QColor::HexArgb)));
      rows->addWidget(divider);
    }
    first = false;
    rows->addWidget(new PermissionRow(permission, model_->isGranted(permission), recheck, essential));
  }
  layout->addWidget(essential);

  const bool open = model_->showsOptional();
  auto* disclosure = new QWidget(page);
  auto* line = new QHBoxLayout(disclosure);
  line->setContentsMargins(4, 0, 0, 0);
  line->setSpacing(6);
  auto* chevron = new QLabel(disclosure);
  QPixmap arrow = SymbolIcons::pixmap("chevron.right", 10, SettingsForm::secondaryColor(this),
                                      devicePixelRatioF());
  if (open) arrow = arrow.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
  chevron->setPixmap(arrow);
  line->addWidget(chevron);
  auto* more = new ClickableText(
      QStringLiteral("More (optional): browser tabs, calendar, visible content"),
      SettingsForm::secondaryColor(this), [this] {
        QMetaObject::invokeMethod(this, [this] { model_->toggleOptional(); }, Qt::QueuedConnection);
      },
      disclosure);
  more->setObjectName(QStringLiteral("moreOptional"));
  line->addWidget(more);
  line->addStretch(1);
  layout->addWidget(disclosure);
  if (open) {
    auto* optional = card(page, 0.05);
    auto* optionalRows = new QVBoxLayout(optional);
    optionalRows->setContentsMargins(0, 4, 0, 4);
    optionalRows->setSpacing(0);
    for (const auto permission : optionalPermissions()) {
      optionalRows->addWidget(
          new PermissionRow(permission, model_->isGranted(permission), recheck, optional));
    }
    layout->addWidget(optional);
  }
  layout->addStretch(1);
  return page;
}

// "Press Alt+Space anywhere to open Orvanta.", the key on a tinted chip.
QWidget* OnboardingWindow::pressHotkeyLine(QWidget* page, const QColor& secondary) {
  auto* press = new QWidget(page);
  auto* line = new QHBoxLayout(press);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addStretch(1);
  const auto unwrapped = [&](const QString& shown) {
    QLabel* label = text(shown, press, 1.0, QFont::Normal, secondary);
    label->setWordWrap(false);
    return label;
  };
  line->addWidget(unwrapped(QStringLiteral("Press")));
  auto* key = new QLabel(QString::fromStdString(model_->hotkeyLabel()), press);
  key->setObjectName(QStringLiteral("hotkey"));
  key->setTextFormat(Qt::PlainText);
  key->setFont(LauncherStyle::font(13, QFont::DemiBold, /*rounded=*/true));
  key->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; padding: 2px 8px;")
                         .arg(LauncherStyle::accent(0.15).name(QColor::HexArgb)));
  line->addWidget(key);
  line->addWidget(unwrapped(QStringLiteral("anywhere to open Orvanta.")));
  line->addStretch(1);
  return press;
}

QWidget* OnboardingWindow::readyPage() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("readyPage"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 0);
  layout->setSpacing(12);
  auto* done = new QLabel(page);
  done->setPixmap(SymbolIcons::pixmap("checkmark.circle.fill", 56, QColor(0x34, 0xa8, 0x53),
                                      devicePixelRatioF()));
  layout->addWidget(done, 0, Qt::AlignHCenter);
  auto* title = text(QStringLiteral("You're all set"), page, 1.9, QFont::Bold);
  title->setAlignment(Qt::AlignHCenter);
  layout->addWidget(title);

  const QColor secondary = SettingsForm::secondaryColor(this);
  if (const auto problem = model_->hotkeyProblem()) {
    auto* taken = text(QString::fromStdString(*problem), page, 1.0, QFont::Normal,
                       QColor(0xd9, 0x7b, 0x06));
    taken->setObjectName(QStringLiteral("hotkeyProblem"));
    taken->setAlignment(Qt::AlignHCenter);
    layout->addWidget(taken);
  } else {
    layout->addWidget(pressHotkeyLine(page, secondary));
  }

  auto* examples = text(QStringLiteral("Try \u201clatest screenshot\u201d, \u201copen my tetris "
                                       "project in Cursor\u201d or \u201cwhat was I doing an "
                                       "hour ago\u201d."),
                        page, 1.0, QFont::Normal, secondary);
  examples->setAlignment(Qt::AlignHCenter);
  layout->addWidget(examples);
  auto* settingsHint = text(
      QStringLiteral("Change permissions any time in Settings \u2192 Privacy & Permissions."), page,
      0.85, QFont::Normal, LauncherStyle::tertiary(LauncherStyle::isDark(this)));
  settingsHint->setAlignment(Qt::AlignHCenter);
  layout->addWidget(settingsHint);
  layout->addStretch(1);
  return page;
}

QWidget* OnboardingWindow::footer() {
  auto* bar = new QWidget(content_);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(16);
  // Each runs after the click: it may draw the window anew or close it.
  const auto later = [this](void (OnboardingModel::*act)()) {
    return [this, act] {
      QMetaObject::invokeMethod(this, [this, act] { ((*model_).*act)(); }, Qt::QueuedConnection);
    };
  };
  const QColor secondary = SettingsForm::secondaryColor(this);
  if (model_->showsBack()) {
    auto* back = new ClickableText(QStringLiteral("Back"), LauncherStyle::accent(),
                                   later(&OnboardingModel::back), bar);
    back->setObjectName(QStringLiteral("back"));
    line->addWidget(back);
  }
  line->addStretch(1);
  if (model_->showsContinueWithoutLocalAI()) {
    auto* without = new ClickableText(QStringLiteral("Continue without Local AI"), secondary,
                                      later(&OnboardingModel::continueWithoutLocalAI), bar);
    without->setObjectName(QStringLiteral("continueWithoutLocalAI"));
    line->addWidget(without);
  }
  if (model_->showsSkip()) {
    auto* skip = new ClickableText(QStringLiteral("Skip for now"), secondary,
                                   later(&OnboardingModel::skip), bar);
    skip->setObjectName(QStringLiteral("skip"));
    line->addWidget(skip);
  }
  auto* primary = new PrimaryPill(QString::fromStdString(model_->primaryTitle()),
                                  model_->canContinue(), later(&OnboardingModel::primary), bar);
  primary->setObjectName(QStringLiteral("primary"));
  line->addWidget(primary);
  return bar;
}

}  // namespace mivora
