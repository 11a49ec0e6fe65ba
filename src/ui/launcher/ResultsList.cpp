#include "ui/launcher/ResultsList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "core/model/MetadataKey.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

constexpr std::string_view kTopHitSection = "Top Hit";
constexpr int kScrollAnimationMs = 100;
// A thin bar over the glass, without the style's trough and arrows.
constexpr auto kThinScrollBar =
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
    "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px;"
    " min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

}  // namespace

// The list's content: paints the entries and turns pointer events into hover and clicks.
class ResultsList::Canvas : public QWidget {
 public:
  explicit Canvas(ResultsList& list) : QWidget(nullptr), list_(list) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = LauncherStyle::isDark(this);
    const QRectF dirty(event->rect());
    for (const Entry& entry : list_.entries_) {
      const QRectF box(kHorizontalPadding, entry.top, width() - 2 * kHorizontalPadding,
                       entry.height());
      if (!box.intersects(dirty)) continue;
      if (entry.header.isVisible()) {
        entry.header.paint(painter, QRectF(box.left(), box.top(), box.width(), entry.header.height()),
                           dark);
      }
      entry.row.paint(painter, list_.rowRect(entry.offset), entry.offset == list_.selectedIndex_,
                      entry.offset == list_.hoveredOffset_, dark);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override { hover(list_.offsetAt(event->position())); }
  void leaveEvent(QEvent*) override { hover(-1); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int offset = list_.offsetAt(event->position());
    if (offset >= 0 && list_.onClick) list_.onClick(offset);
  }

 private:
  void hover(int offset) {
    if (offset == list_.hoveredOffset_) return;
    list_.hoveredOffset_ = offset;
    update();
  }

  ResultsList& list_;
};

ResultsList::ResultsList(QWidget* parent)
    : QScrollArea(parent),
      canvas_(new Canvas(*this)),
      scrollAnimation_(new QPropertyAnimation(verticalScrollBar(), "value", this)) {
  setFrameShape(QFrame::NoFrame);
  // Every key belongs to the search field: a click on a row must not take the focus from it.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  setWidget(canvas_);
  // setWidget turns the fill on; the glass behind the list must show through.
  canvas_->setAutoFillBackground(false);
  verticalScrollBar()->setStyleSheet(QString::fromLatin1(kThinScrollBar));
  scrollAnimation_->setDuration(kScrollAnimationMs);
  scrollAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
}

ResultsList::~ResultsList() = default;

std::optional<std::string> ResultsList::sectionOf(const SearchCandidate& candidate) {
  const auto found = candidate.metadata().find(std::string(MetadataKey::section));
  if (found == candidate.metadata().end()) return std::nullopt;
  return found->second;
}

bool ResultsList::showsHeader(const std::vector<SearchCandidate>& candidates, std::size_t offset) {
  const auto section = sectionOf(candidates[offset]);
  if (!section) return false;
  if (offset == 0) return true;
  return sectionOf(candidates[offset - 1]) != section;
}

void ResultsList::setCandidates(const std::vector<SearchCandidate>& candidates, int selectedIndex,
                                Date now, std::string_view home) {
  entries_.clear();
  const std::size_t count = std::min(candidates.size(), kRowLimit);
  entries_.reserve(count);
  double top = kVerticalPadding;
  for (std::size_t offset = 0; offset < count; ++offset) {
    const auto section = sectionOf(candidates[offset]);
    SectionHeaderRow header(QString::fromStdString(section.value_or("")),
                            showsHeader(candidates, offset));
    ResultRow row(candidates[offset], section == kTopHitSection, now, home);
    entries_.push_back(Entry{static_cast<int>(offset), std::move(header), std::move(row), top});
    top += entries_.back().height();
  }
  selectedIndex_ = selectedIndex;
  if (hoveredOffset_ >= static_cast<int>(count)) hoveredOffset_ = -1;
  canvas_->setMinimumHeight(static_cast<int>(std::ceil(contentHeight())));
  canvas_->update();
}

void ResultsList::setSelectedIndex(int selectedIndex) {
  selectedIndex_ = selectedIndex;
  canvas_->update();
  scrollToCentre(selectedIndex);
}

double ResultsList::contentHeight() const {
  if (entries_.empty()) return 0;
  const Entry& last = entries_.back();
  return last.top + last.height() + kVerticalPadding;
}

QRectF ResultsList::rowRect(int offset) const {
  if (offset < 0 || offset >= static_cast<int>(entries_.size())) return {};
  const Entry& entry = entries_[static_cast<std::size_t>(offset)];
  return QRectF(kHorizontalPadding, entry.top + entry.header.height(),
                canvas_->width() - 2 * kHorizontalPadding, entry.row.height());
}

int ResultsList::offsetAt(const QPointF& point) const {
  for (const Entry& entry : entries_) {
    if (rowRect(entry.offset).contains(point)) return entry.offset;
  }
  return -1;
}

void ResultsList::scrollToCentre(int offset) {
  if (offset < 0 || offset >= static_cast<int>(entries_.size())) return;
  const Entry& entry = entries_[static_cast<std::size_t>(offset)];
  const double centre = entry.top + entry.height() / 2;
  QScrollBar* bar = verticalScrollBar();
  const int target = std::clamp(static_cast<int>(std::lround(centre - viewport()->height() / 2.0)),
                                bar->minimum(), bar->maximum());
  scrollAnimation_->stop();
  if (!isVisible()) {
    bar->setValue(target);
    return;
  }
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(target);
  scrollAnimation_->start();
}

}  // namespace mivora
