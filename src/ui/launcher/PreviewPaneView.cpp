#include "ui/launcher/PreviewPaneView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

#include <algorithm>

#include "core/runtime/VisibleControls.h"
#include "core/shell/presentation/MatchReasonPhrases.h"
#include "core/shell/presentation/ResultGroupingLabels.h"
#include "ui/launcher/CandidateIconView.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/QtThumbnailMaker.h"
#include "ui/launcher/SymbolIcons.h"
#include "ui/launcher/TextBlock.h"

namespace mivora {
namespace {

constexpr double kPadding = 16;
constexpr double kSpacing = 10;
constexpr double kThumbnailBoxHeight = 150;
constexpr double kThumbnailCornerRadius = 10;
constexpr double kThumbnailPadding = 8;
constexpr double kIconEnlargement = 2.4;
constexpr double kIconSide = 30;  // the candidate icon's box at scale 1
constexpr int kPlaceholderSymbolSize = 28;
constexpr double kHairlineWidth = 0.5;
constexpr double kDividerHeight = 1;
constexpr double kFactSpacing = 5;
constexpr double kFactMinimumGap = 8;
constexpr int kTitleMaxLines = 2;
constexpr int kSnippetMaxLines = 7;
constexpr int kReasonMaxLines = 2;
constexpr int kPathMaxLines = 2;
constexpr std::size_t kReasonLimit = 3;
constexpr double kSnippetFontSize = 11.5;

const QString kNothingSelected = QStringLiteral("Nothing selected");

QFont titleFont() { return LauncherStyle::font(14, QFont::DemiBold); }
QFont kindFont() { return LauncherStyle::font(11); }
QFont factFont() { return LauncherStyle::font(11); }
QFont snippetFont() { return LauncherStyle::font(kSnippetFontSize); }
QFont reasonFont() { return LauncherStyle::font(11, QFont::Medium); }
QFont pathFont() { return LauncherStyle::font(9.5); }

QString qText(const std::string& text) { return QString::fromStdString(text); }

// A text folded for matching that ignores letter case and diacritics, with the way back:
// for each UTF-16 unit of `text`, where its character starts and ends in the original.
struct FoldedText {
  QString text;
  std::vector<qsizetype> originStart;
  std::vector<qsizetype> originEnd;
};

char32_t codePointAt(const QString& text, qsizetype position) {
  const QChar unit = text.at(position);
  if (unit.isHighSurrogate() && position + 1 < text.size() &&
      text.at(position + 1).isLowSurrogate()) {
    return QChar::surrogateToUcs4(unit, text.at(position + 1));
  }
  return unit.unicode();
}

// Decomposes each character, drops its non-spacing marks (the accents) and folds its case.
FoldedText fold(const QString& original) {
  FoldedText folded;
  folded.text.reserve(original.size());
  qsizetype position = 0;
  while (position < original.size()) {
    const char32_t codePoint = codePointAt(original, position);
    const qsizetype end = position + (QChar::requiresSurrogates(codePoint) ? 2 : 1);
    const QString decomposed =
        QString::fromUcs4(&codePoint, 1).normalized(QString::NormalizationForm_D);
    for (const char32_t part : decomposed.toUcs4()) {
      if (QChar::category(part) == QChar::Mark_NonSpacing) {
        // A mark written as its own character belongs to the letter before it.
        if (!folded.originEnd.empty()) folded.originEnd.back() = end;
        continue;
      }
      for (const QChar unit : QString::fromUcs4(&part, 1).toCaseFolded()) {
        folded.text.append(unit);
        folded.originStart.push_back(position);
        folded.originEnd.push_back(end);
      }
    }
    position = end;
  }
  return folded;
}

int graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QTextCharFormat markFormat() {
  QTextCharFormat format;
  format.setBackground(LauncherStyle::named("yellow", 0.35));
  format.setFont(LauncherStyle::font(kSnippetFontSize, QFont::DemiBold));
  return format;
}

}  // namespace

PreviewPaneView::PreviewPaneView(QWidget* parent) : QWidget(parent) {}

void PreviewPaneView::setContent(std::optional<PreviewContent> content,
                                 std::optional<ThumbnailImage> thumbnail,
                                 std::optional<SearchCandidate> candidate) {
  content_ = std::move(content);
  candidate_ = std::move(candidate);
  // Decoded away from the main thread already; only its pixels are wrapped here.
  thumbnail_ = thumbnail ? QtThumbnailMaker::image(*thumbnail) : QImage();
  update();
}

QList<QTextLayout::FormatRange> PreviewPaneView::highlighted(
    const QString& text, const std::vector<std::string>& terms) {
  QList<QTextLayout::FormatRange> ranges;
  if (terms.empty() || text.isEmpty()) return ranges;
  const FoldedText folded = fold(text);
  const QTextCharFormat format = markFormat();
  for (const std::string& term : terms) {
    const QString original = qText(term);
    if (graphemeCount(original) < 2) continue;
    const QString needle = fold(original).text;
    if (needle.isEmpty()) continue;
    qsizetype from = 0;
    while (true) {
      const qsizetype found = folded.text.indexOf(needle, from);
      if (found < 0) break;
      const qsizetype start = folded.originStart[found];
      const qsizetype end = folded.originEnd[found + needle.size() - 1];
      ranges.append({static_cast<int>(start), static_cast<int>(end - start), format});
      from = found + needle.size();
    }
  }
  return ranges;
}

bool PreviewPaneView::contentBelongsToCandidate() const {
  return content_ && candidate_ && content_->title == candidate_->title();
}

QString PreviewPaneView::titleText() const {
  return candidate_ ? qText(text::withVisibleControls(candidate_->title())) : kNothingSelected;
}

QString PreviewPaneView::kindText() const {
  if (content_) return qText(content_->kind);
  if (candidate_) return qText(ResultGrouping::kindLabel(*candidate_));
  return {};
}

std::vector<PreviewFact> PreviewPaneView::shownFacts() const {
  return contentBelongsToCandidate() ? content_->facts : std::vector<PreviewFact>{};
}

QString PreviewPaneView::snippetPlainText() const {
  if (!contentBelongsToCandidate()) return {};
  if (content_->contentsHidden) return kPrivacyNote;
  return content_->snippet ? qText(*content_->snippet) : QString();
}

QList<QTextLayout::FormatRange> PreviewPaneView::snippetFormats() const {
  if (!contentBelongsToCandidate() || content_->contentsHidden || !content_->snippet) return {};
  return highlighted(qText(*content_->snippet), content_->terms);
}

QString PreviewPaneView::reasonText() const {
  if (!candidate_) return {};
  const std::vector<std::string> phrases = MatchReasons::phrases(*candidate_, kReasonLimit);
  if (phrases.empty()) return {};
  QStringList parts;
  for (const std::string& phrase : phrases) parts.append(qText(phrase));
  return QStringLiteral("Why: ") + parts.join(QStringLiteral(" · "));
}

QString PreviewPaneView::pathText() const {
  return content_ && content_->path ? qText(*content_->path) : QString();
}

void PreviewPaneView::paintPreviewImage(QPainter& painter, const QRectF& box, bool dark) const {
  if (!thumbnail_.isNull()) {
    const QRectF inner =
        box.adjusted(kThumbnailPadding, kThumbnailPadding, -kThumbnailPadding, -kThumbnailPadding);
    QRectF target(QPointF(), QSizeF(thumbnail_.size()).scaled(inner.size(), Qt::KeepAspectRatio));
    target.moveCenter(inner.center());
    painter.drawImage(target, thumbnail_);
    return;
  }
  if (candidate_) {
    painter.save();
    painter.translate(box.center());
    painter.scale(kIconEnlargement, kIconEnlargement);
    CandidateIconView::paint(painter, QRectF(-kIconSide / 2, -kIconSide / 2, kIconSide, kIconSide),
                             *candidate_);
    painter.restore();
    return;
  }
  const QPixmap symbol =
      SymbolIcons::pixmap("sidebar.right", kPlaceholderSymbolSize,
                          LauncherStyle::secondary(dark, 0.4), devicePixelRatioF());
  if (symbol.isNull()) return;
  QRectF target(0, 0, kPlaceholderSymbolSize, kPlaceholderSymbolSize);
  target.moveCenter(box.center());
  painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
}

// Label at the left, value at the right cut in its middle; returns the height taken.
double PreviewPaneView::paintFacts(QPainter& painter, double top, double left, double width,
                                   bool dark) const {
  const std::vector<PreviewFact> facts = shownFacts();
  if (facts.empty()) return 0;
  const QFont font = factFont();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  double y = top;
  for (const PreviewFact& fact : facts) {
    const QString label = qText(fact.label);
    const double labelWidth = std::min(metrics.horizontalAdvance(label), width);
    const double valueWidth = std::max(0.0, width - labelWidth - kFactMinimumGap);
    const QString value = metrics.elidedText(qText(fact.value), Qt::ElideMiddle, valueWidth);
    const double baseline = y + metrics.ascent();
    painter.setPen(LauncherStyle::secondary(dark));
    painter.drawText(QPointF(left, baseline),
                     metrics.elidedText(label, Qt::ElideRight, labelWidth));
    painter.setPen(LauncherStyle::primary(dark));
    painter.drawText(QPointF(left + width - metrics.horizontalAdvance(value), baseline), value);
    y += metrics.height() + kFactSpacing;
  }
  return y - kFactSpacing - top;
}

void PreviewPaneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool dark = LauncherStyle::isDark(this);
  const QRectF pane = rect();
  painter.fillRect(pane, LauncherStyle::primary(dark, 0.025));
  painter.fillRect(QRectF(0, 0, kHairlineWidth, pane.height()), LauncherStyle::primary(dark, 0.08));

  const double left = kPadding;
  const double width = pane.width() - 2 * kPadding;
  if (width <= 0) return;
  double y = kPadding;

  const QRectF thumbnailBox(left, y, width, kThumbnailBoxHeight);
  QPainterPath thumbnailShape;
  thumbnailShape.addRoundedRect(thumbnailBox, kThumbnailCornerRadius, kThumbnailCornerRadius);
  painter.fillPath(thumbnailShape, LauncherStyle::primary(dark, 0.05));
  paintPreviewImage(painter, thumbnailBox, dark);
  y += kThumbnailBoxHeight + kSpacing;

  const auto paintBlock = [&](TextBlock& block, int maxLines, const QColor& color,
                              Qt::TextElideMode elide = Qt::ElideRight) {
    if (block.layout(width, maxLines, elide) <= 0) return;
    block.draw(painter, QPointF(left, y), color);
    y += block.height() + kSpacing;
  };

  TextBlock title(titleText(), titleFont());
  paintBlock(title, kTitleMaxLines, LauncherStyle::primary(dark));
  TextBlock kind(kindText(), kindFont());
  paintBlock(kind, TextBlock::kUnlimitedLines, LauncherStyle::secondary(dark));

  painter.fillRect(QRectF(left, y, width, kDividerHeight), LauncherStyle::primary(dark, 0.08));
  y += kDividerHeight + kSpacing;

  const double factsHeight = paintFacts(painter, y, left, width, dark);
  if (factsHeight > 0) y += factsHeight + kSpacing;

  const bool hidden = content_ && content_->contentsHidden;
  TextBlock snippet(snippetPlainText(), snippetFont(), snippetFormats());
  paintBlock(snippet, kSnippetMaxLines,
             hidden ? LauncherStyle::secondary(dark) : LauncherStyle::primary(dark, 0.9));
  TextBlock reason(reasonText(), reasonFont());
  paintBlock(reason, kReasonMaxLines, LauncherStyle::accent());

  // The path stands at the bottom of the pane, below whatever space is left.
  TextBlock path(pathText(), pathFont());
  if (path.layout(width, kPathMaxLines, Qt::ElideMiddle) > 0) {
    const double pathTop = std::max(y, pane.height() - kPadding - path.height());
    path.draw(painter, QPointF(left, pathTop), LauncherStyle::secondary(dark, 0.75));
  }
}

}  // namespace mivora
