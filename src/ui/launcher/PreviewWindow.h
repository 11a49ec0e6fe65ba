#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/files/PreviewPanel.h"
#include "core/model/Url.h"
#include "core/runtime/WorkStop.h"
#include "core/shell/BackgroundRunner.h"

class QWidget;

namespace mivora {

class PreviewWindowSurface;

// The large preview window ("Quick Look"): the first item of its data source shown at a size
// to read it — images scaled to fit, the start of text files, the first page of a PDF, and
// for anything else the file's icon, name and size. Escape or Space closes it. The window is
// made on the first `open`; until then nothing is created. Main thread only.
//
// The file is read, decoded and drawn on the background runner, never on the main thread (a
// PDF's page may take its reader seconds, a picture a second, a file on a stalled mount for
// ever): the window shows the file's name and the icon its name suggests at once, and what
// the file holds when it arrives; an item replaced meanwhile drops its late arrival. The
// preparation of an item replaced or closed is stopped: it does not start, and a drawing under
// way in a document reader is ended, so at most one drawing runs for the window.
class PreviewWindow final : public PreviewPanel {
 public:
  // How the window shows its item; `placeholder` while its contents are being prepared.
  enum class Presentation { nothing, placeholder, image, text, pdf, fileInfo };

  static inline const QString kObjectName = QStringLiteral("OrvantaPreviewWindow");
  // A picture is decoded to fit this many pixels along its longer side, then fitted.
  static constexpr int kPicturePixels = 2048;

  explicit PreviewWindow(BackgroundRunner runInBackground = sharedPoolRunner());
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
  // Stops the preparation of the item shown last, when there is one.
  void stopPreparing();

  BackgroundRunner runInBackground_;
  QPointer<PreviewWindowSurface> surface_;
  // A prepared content is shown only while its request is the latest.
  std::uint64_t shownRequest_ = 0;
  // Stops the latest request's preparation.
  std::shared_ptr<WorkStop> preparing_;
  // Tells the late arrivals of prepared contents whether the window is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  const DataSource* source_ = nullptr;
  Presentation presentation_ = Presentation::nothing;
  std::optional<Url> shownItem_;
};

}  // namespace mivora
