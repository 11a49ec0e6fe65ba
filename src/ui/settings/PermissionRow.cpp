#include "ui/settings/PermissionRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/shell/settings/PrivacyPageModel.h"
#include "ui/launcher/SymbolIcons.h"
#include "ui/settings/SettingsForm.h"

namespace mivora {
namespace {

constexpr int kTileSize = 26;

QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor grantedGreen() { return QColor(0x34, 0xa8, 0x53); }

// The permission's symbol, white on a rounded tile: green when held, the accent otherwise.
QLabel* permissionTile(std::string_view icon, bool granted, QWidget* parent) {
  auto* tile = new QLabel(parent);
  tile->setFixedSize(kTileSize, kTileSize);
  tile->setAlignment(Qt::AlignCenter);
  const QColor fill = granted ? grantedGreen() : SettingsForm::accentColor(parent);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(fill.name()));
  tile->setPixmap(SymbolIcons::pixmap(icon, 15, Qt::white, parent->devicePixelRatioF()));
  return tile;
}

}  // namespace

PermissionRow::PermissionRow(SystemPermission permission, bool granted,
                             std::function<void()> recheck, QWidget* parent)
    : QWidget(parent), permission_(permission), granted_(granted) {
  const auto text = PrivacyPageModel::text(permission);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 6, 12, 6);
  layout->setSpacing(12);
  layout->addWidget(permissionTile(text.icon, granted, this), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(qt(text.title), this);
  QFont medium = title->font();
  medium.setWeight(QFont::Medium);
  title->setFont(medium);
  auto* detail = new QLabel(qt(text.detail), this);
  detail->setWordWrap(true);
  QFont caption = detail->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.88);
  detail->setFont(caption);
  detail->setStyleSheet(
      QStringLiteral("color: %1;").arg(SettingsForm::secondaryColor(this).name(QColor::HexArgb)));
  texts->addWidget(title);
  texts->addWidget(detail);
  layout->addLayout(texts, 1);
  layout->addSpacing(10);

  if (granted) {
    auto* allowed = new QLabel(QStringLiteral("Allowed"), this);
    allowed->setStyleSheet(QStringLiteral("color: %1;").arg(grantedGreen().name()));
    layout->addWidget(allowed, 0, Qt::AlignVCenter);
  } else {
    // Linux asks no questions for these: the button tests again, in case something changed.
    auto* again = new QPushButton(QStringLiteral("Check Again"), this);
    again->setToolTip(qt(text.detail));
    connect(again, &QPushButton::clicked, this, [recheck = std::move(recheck)] {
      if (recheck) recheck();
    });
    layout->addWidget(again, 0, Qt::AlignVCenter);
  }
}

}  // namespace mivora
