#pragma once

#include <QImage>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "core/files/PreviewContent.h"
#include "core/files/ThumbnailImage.h"
#include "core/model/SearchCandidate.h"

namespace mivora {

// The details column beside the result list: thumbnail or enlarged icon, title, kind, facts,
// the snippet with the query's terms marked, the "Why: " line and the path.
class PreviewPaneView : public QWidget {
 public:
  // Shown instead of the snippet of a file whose name marks it as private.
  static inline const QString kPrivacyNote =
      QStringLiteral("Contents hidden — this file matches your privacy list.");

  explicit PreviewPaneView(QWidget* parent = nullptr);

  void setContent(std::optional<PreviewContent> content, std::optional<ThumbnailImage> thumbnail,
                  std::optional<SearchCandidate> candidate);

  // The ranges of `text` (in UTF-16 positions) to mark for the terms: every non-overlapping
  // occurrence of each term of two or more characters, letter case and diacritics ignored.
  // Each range carries the marking's background and bold font.
  static QList<QTextLayout::FormatRange> highlighted(const QString& text,
                                                     const std::vector<std::string>& terms);

  // The texts the pane shows, before any line limit cuts them.
  QString titleText() const;
  QString kindText() const;
  // Facts and snippet belong to the selected result only, never to content left over from
  // the previous one.
  std::vector<PreviewFact> shownFacts() const;
  QString snippetPlainText() const;
  QList<QTextLayout::FormatRange> snippetFormats() const;
  QString reasonText() const;
  QString pathText() const;
  // Whether the thumbnail box shows the decoded thumbnail (rather than an icon or symbol).
  bool showsThumbnail() const { return !thumbnail_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool contentBelongsToCandidate() const;
  void paintPreviewImage(QPainter& painter, const QRectF& box, bool dark) const;
  double paintFacts(QPainter& painter, double top, double left, double width, bool dark) const;

  std::optional<PreviewContent> content_;
  QImage thumbnail_;
  std::optional<SearchCandidate> candidate_;
};

}  // namespace mivora
