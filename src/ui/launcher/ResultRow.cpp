#include "ui/launcher/ResultRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "core/runtime/VisibleControls.h"
#include "core/shell/presentation/MatchReasonPhrases.h"
#include "core/shell/presentation/ResultGroupingLabels.h"
#include "core/shell/presentation/RowSubtitle.h"
#include "ui/launcher/CandidateIconView.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr double kHorizontalPadding = 12;
constexpr double kSpacing = 12;
constexpr double kMinSpacerWidth = 8;
constexpr double kTextSpacing = 2;
constexpr double kCornerRadius = 11;
constexpr double kHoverFillOpacity = 0.06;
constexpr double kIconBaseSide = 30;
constexpr double kTopHitIconFrame = 46;
constexpr double kIconFrame = 34;
constexpr double kTopHitIconScale = 1.45;
constexpr double kIconScale = 1.1;
constexpr double kReturnHintWidth = 12;
constexpr std::size_t kReasonLimit = 2;
constexpr auto kReasonSeparator = "  ·  ";

QFont titleFont(bool isTopHit) {
  return isTopHit ? LauncherStyle::font(15, QFont::DemiBold) : LauncherStyle::font(13.5, QFont::Medium);
}
QFont detailFont(bool isTopHit) { return LauncherStyle::font(isTopHit ? 12 : 11.5); }
QFont kindFont() { return LauncherStyle::font(12); }
QFont returnHintFont() { return LauncherStyle::font(12, QFont::Medium); }

}  // namespace

ResultRow::ResultRow(SearchCandidate candidate, bool isTopHit, Date now, std::string_view home)
    : candidate_(std::move(candidate)),
      isTopHit_(isTopHit),
      title_(QString::fromStdString(text::withVisibleControls(candidate_.title()))),
      detail_(detailLine(candidate_, now, home)),
      kindLabel_(QString::fromStdString(ResultGrouping::kindLabel(candidate_))) {}

ResultRow::DetailLine ResultRow::detailLine(const SearchCandidate& candidate, Date now,
                                            std::string_view home) {
  DetailLine line;
  line.subtitle = QString::fromStdString(RowSubtitle::text(candidate, now, home).value_or(""));
  QStringList phrases;
  for (const std::string& phrase : MatchReasons::phrases(candidate, kReasonLimit)) {
    phrases << QString::fromStdString(phrase);
  }
  if (phrases.isEmpty()) return line;
  if (!line.subtitle.isEmpty()) line.reasons = QString::fromUtf8(kReasonSeparator);
  line.reasons += phrases.join(QStringLiteral(", "));
  return line;
}

void ResultRow::paint(QPainter& painter, const QRectF& box, bool isSelected, bool isHovered,
                      bool dark) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (isSelected || isHovered) {
    QPainterPath background;
    background.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.fillPath(background, isSelected ? LauncherStyle::accent()
                                            : LauncherStyle::primary(dark, kHoverFillOpacity));
  }

  const double frame = isTopHit_ ? kTopHitIconFrame : kIconFrame;
  const QPointF iconCentre(box.left() + kHorizontalPadding + frame / 2, box.center().y());
  painter.save();
  painter.translate(iconCentre);
  painter.scale(isTopHit_ ? kTopHitIconScale : kIconScale, isTopHit_ ? kTopHitIconScale : kIconScale);
  CandidateIconView::paint(
      painter, QRectF(-kIconBaseSide / 2, -kIconBaseSide / 2, kIconBaseSide, kIconBaseSide),
      candidate_);
  painter.restore();

  const QRectF textArea(box.left() + kHorizontalPadding + frame + kSpacing, box.top(),
                        box.width() - 2 * kHorizontalPadding - frame - kSpacing, box.height());
  paintTexts(painter, textArea, isSelected, dark);
  painter.restore();
}

// Trailing to leading: the return hint keeps its 12 even when hidden, then the kind label,
// then the title and detail line take what is left.
void ResultRow::paintTexts(QPainter& painter, const QRectF& box, bool isSelected,
                           bool dark) const {
  const QRectF returnHint(box.right() - kReturnHintWidth, box.top(), kReturnHintWidth, box.height());
  if (isSelected) {
    painter.setFont(returnHintFont());
    painter.setPen(LauncherStyle::white(0.85));
    painter.drawText(returnHint, Qt::AlignCenter, QStringLiteral("↵"));
  }

  const QFontMetricsF kindMetrics(kindFont());
  const double kindWidth = kindMetrics.horizontalAdvance(kindLabel_);
  const QRectF kindBox(returnHint.left() - kSpacing - kindWidth, box.top(), kindWidth, box.height());
  painter.setFont(kindFont());
  painter.setPen(isSelected ? LauncherStyle::white(0.75) : LauncherStyle::secondary(dark, 0.85));
  painter.drawText(kindBox, Qt::AlignVCenter | Qt::AlignLeft, kindLabel_);

  const double textWidth = std::max(0.0, kindBox.left() - kMinSpacerWidth - box.left());
  const QFontMetricsF titleMetrics(titleFont(isTopHit_));
  const QFontMetricsF detailMetrics(detailFont(isTopHit_));
  const double blockHeight = titleMetrics.height() + kTextSpacing + detailMetrics.height();
  const double top = box.center().y() - blockHeight / 2;

  painter.setFont(titleFont(isTopHit_));
  painter.setPen(isSelected ? LauncherStyle::white() : LauncherStyle::primary(dark));
  painter.drawText(QRectF(box.left(), top, textWidth, titleMetrics.height()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   titleMetrics.elidedText(title_, Qt::ElideRight, textWidth));

  // One line of two colours: elide the joined text, then colour each run's share of it.
  const QString shown =
      detailMetrics.elidedText(detail_.subtitle + detail_.reasons, Qt::ElideRight, textWidth);
  const QString subtitleRun = shown.left(detail_.subtitle.size());
  const QString reasonsRun = shown.mid(subtitleRun.size());
  const double detailTop = top + titleMetrics.height() + kTextSpacing;
  const double baseline = detailTop + detailMetrics.ascent();
  painter.setFont(detailFont(isTopHit_));
  painter.setPen(isSelected ? LauncherStyle::white(0.78) : LauncherStyle::secondary(dark));
  painter.drawText(QPointF(box.left(), baseline), subtitleRun);
  painter.setPen(isSelected ? LauncherStyle::white(0.92) : LauncherStyle::accent(0.85));
  painter.drawText(QPointF(box.left() + detailMetrics.horizontalAdvance(subtitleRun), baseline),
                   reasonsRun);
}

}  // namespace mivora
