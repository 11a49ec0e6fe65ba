#include "ui/settings/PrivacyPage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "core/shell/BackgroundRunner.h"
#include "ui/settings/PermissionRow.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsPageContext.h"

namespace mivora {
namespace {

QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PrivacyPage::PrivacyPage(const SettingsPageContext& context, QWidget* parent)
    : PrivacyPage(PrivacyPageModel::currentState(), context.privacyStores(), parent,
                  context.exportSearchHistory) {}

PrivacyPage::PrivacyPage(PrivacyPageModel::PermissionStates initial,
                         PrivacyPageModel::Stores stores, QWidget* parent,
                         std::function<void()> exportSearchHistory)
    : QWidget(parent),
      model_(std::move(initial)),
      stores_(std::move(stores)),
      exportSearchHistory_(std::move(exportSearchHistory)) {
  form_ = std::make_unique<SettingsForm>(this);
  render();
  poll_ = new QTimer(this);
  poll_->setInterval(1000);
  connect(poll_, &QTimer::timeout, this, [this] {
    if (model_.refresh()) render();
  });
  poll_->start();
}

PrivacyPage::~PrivacyPage() { *alive_ = false; }

// Colours are chosen when a row is made: a new palette (light or dark) draws the page again.
void PrivacyPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && form_) render();
}

void PrivacyPage::permissionRow(SystemPermission permission) {
  form_->add(new PermissionRow(permission, model_.isGranted(permission), [this] {
    model_.refresh();
    render();
  }));
}

void PrivacyPage::render() {
  const int position = form_->scrollPosition();
  form_->clear();

  form_->section(QStringLiteral("Recommended"));
  for (const auto permission : essentialPermissions()) permissionRow(permission);
  form_->footnote(QStringLiteral("These two cover most searches. Everything else works without them."));

  form_->section(QStringLiteral("Optional"));
  for (const auto permission : optionalPermissions()) permissionRow(permission);
  form_->footnote(QStringLiteral(
      "Each is needed only when you turn on the feature that uses it. Linux asks no questions "
      "for them: Orvanta tests each one again every second while this page is open."));

  form_->section(QStringLiteral("What leaves this computer"));
  form_->note(QStringLiteral("Your searches, files, clipboard and screen never leave this computer."),
              palette().color(QPalette::WindowText));
  form_->note(QStringLiteral("Orvanta only goes online, if you choose, to download Local AI once."));

  form_->section(QStringLiteral("Data on this computer"));
  for (const auto row : PrivacyPageModel::clearRows()) {
    const auto text = PrivacyPageModel::text(row);
    const QColor tint = text.destructiveTint ? QColor(0xd9, 0x30, 0x25) : palette().color(QPalette::WindowText);
    form_->actionRow(qt(text.title), text.icon, tint, [this, row] { startClear(row); });
  }
  if (exportSearchHistory_) {
    form_->actionRow(qt(PrivacyPageModel::kExportSearchHistoryTitle), "square.and.arrow.up",
                     palette().color(QPalette::WindowText), [this] { exportSearchHistory_(); });
  }
  if (!model_.notice().empty()) form_->note(QString::fromStdString(model_.notice()));
  form_->footnote(QStringLiteral("What to search and remember is chosen in Search."));

  form_->setScrollPosition(position);
}

// The deletion runs on the shared pool; its notice comes back to the page while it lives.
void PrivacyPage::startClear(PrivacyPageModel::ClearRow row) {
  QPointer<PrivacyPage> page(this);
  sharedPoolRunner()([page, row, stores = stores_, alive = alive_] {
    std::string notice = PrivacyPageModel::clear(row, stores);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [page, alive, notice = std::move(notice)] {
          if (!*alive || !page) return;
          page->model_.setNotice(notice);
          page->render();
        },
        Qt::QueuedConnection);
  });
}

void PrivacyPage::clearNow(PrivacyPageModel::ClearRow row) {
  model_.setNotice(PrivacyPageModel::clear(row, stores_));
  render();
}

}  // namespace mivora
