#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "core/files/PreviewPanel.h"
#include "core/model/Url.h"

class QWidget;

namespace mivora {

class PreviewWindowSurface;

// The large preview window ("Quick Look"): the first item of its data source shown at a size
// to read it — images scaled to fit, the start of text files, the first page of a PDF, and
// for anything else the file's icon, name and size. Escape or Space closes it. The window is
// made on the first `open`; until then nothing is created. Main thread only.
class PreviewWindow final : public PreviewPanel {
 public:
  // How the window shows its item.
  enum class Presentation { nothing, image, text, pdf, fileInfo };

  static inline const QString kObjectName = QStringLiteral("OrvantaPreviewWindow");

  PreviewWindow();
  ~PreviewWindow() override;
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Called after Escape or Space closed the window, so the launcher can take the keys back.
  std::function<void()> onClosedByKey;

  bool isVisible() const override;
  void open(const DataSource& source) override;
  void reloadData() override;
  void close() override;

  Presentation presentation() const { return presentation_; }
  // The item shown, when there is one.
  const std::optional<Url>& shownItem() const { return shownItem_; }
  // The window, once the first `open` made it.
  QWidget* window() const;

  // Whether `widget` is the preview window or lies inside it, so the launcher can tell that
  // the focus moved to its own preview rather than away from the application.
  static bool isPreviewWindow(const QWidget* widget);

 private:
  void show(const std::optional<Url>& item);

  QPointer<PreviewWindowSurface> surface_;
  const DataSource* source_ = nullptr;
  Presentation presentation_ = Presentation::nothing;
  std::optional<Url> shownItem_;
};

}  // namespace mivora
