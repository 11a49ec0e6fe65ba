#pragma once

#include <QString>

#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"
#include "core/shell/presentation/PanelLayout.h"

class QPainter;
class QRectF;

namespace mivora {

// One result of the list: icon, title, detail line, kind label and the return hint. Its texts
// are made once when the row is built; selection and hover are given when it is drawn, since
// they belong to the row's position in the list.
class ResultRow {
 public:
  static constexpr double kHeight = PanelLayout::rowHeight;
  static constexpr double kTopHitHeight = PanelLayout::topHitRowHeight;

  // The second line: the subtitle run, then the reasons run (with its leading separator only
  // when there is a subtitle).
  struct DetailLine {
    QString subtitle;
    QString reasons;
  };

  ResultRow(SearchCandidate candidate, bool isTopHit, Date now, std::string_view home);

  double height() const { return isTopHit_ ? kTopHitHeight : kHeight; }
  bool isTopHit() const { return isTopHit_; }
  const SearchCandidate& candidate() const { return candidate_; }
  const QString& title() const { return title_; }
  const DetailLine& detail() const { return detail_; }
  const QString& kindLabel() const { return kindLabel_; }

  void paint(QPainter& painter, const QRectF& box, bool isSelected, bool isHovered,
             bool dark) const;

  static DetailLine detailLine(const SearchCandidate& candidate, Date now, std::string_view home);

 private:
  void paintTexts(QPainter& painter, const QRectF& box, bool isSelected, bool dark) const;

  SearchCandidate candidate_;
  bool isTopHit_;
  QString title_;
  DetailLine detail_;
  QString kindLabel_;
};

}  // namespace mivora
