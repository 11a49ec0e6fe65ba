#include "ui/launcher/PreviewWindow.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include "core/files/FileSizeText.h"
#include "core/runtime/VisibleControls.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/QtThumbnailMaker.h"

namespace mivora {
namespace {

constexpr QSize kDefaultSize(900, 700);
constexpr double kMaxScreenShare = 0.8;
constexpr qint64 kMaxTextBytes = 64 * 1024;
// The first page of a PDF is drawn this many pixels along its longer side, then fitted.
constexpr int kPdfPagePixels = 1600;
constexpr int kFileIconSize = 128;
constexpr int kImageMargin = 12;

// An image scaled down (never up beyond its own size) to fit the widget, centred.
class ScaledImageView : public QWidget {
 public:
  ScaledImageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF room =
        QRectF(rect()).adjusted(kImageMargin, kImageMargin, -kImageMargin, -kImageMargin);
    const double devicePixelRatio = image_.devicePixelRatio();
    QSizeF size = QSizeF(image_.size()) / devicePixelRatio;
    if (size.width() > room.width() || size.height() > room.height()) {
      size = size.scaled(room.size(), Qt::KeepAspectRatio);
    }
    QRectF target(QPointF(), size);
    target.moveCenter(room.center());
    painter.drawImage(target, image_);
  }

 private:
  QImage image_;
};

// The item's name as drawn on one line: a file name may hold line breaks and other controls.
QString shownName(const Url& item) {
  const std::string name = item.isFileUrl() ? item.lastPathComponent() : item.string();
  return QString::fromStdString(text::withVisibleControls(name));
}

QString startOfText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(kMaxTextBytes));
}

QWidget* textView(const QString& text, QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setPlainText(text);
  return view;
}

QWidget* fileInfoView(const std::optional<Url>& item, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* layout = new QVBoxLayout(view);
  layout->addStretch();
  if (item) {
    const QString path = QString::fromStdString(item->filePath());
    const QFileInfo info(path);
    auto* icon = new QLabel(view);
    icon->setPixmap(QFileIconProvider().icon(info).pixmap(kFileIconSize, kFileIconSize));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* name = new QLabel(shownName(*item), view);
    name->setTextFormat(Qt::PlainText);
    name->setFont(LauncherStyle::font(15, QFont::DemiBold));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    layout->addWidget(name);
    if (item->isFileUrl() && info.isFile()) {
      const auto bytes = static_cast<std::uint64_t>(std::max<qint64>(info.size(), 0));
      auto* size = new QLabel(QString::fromStdString(fileSizeText(bytes)), view);
      size->setAlignment(Qt::AlignCenter);
      layout->addWidget(size);
    }
  }
  layout->addStretch();
  return view;
}

QSize defaultWindowSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return kDefaultSize;
  const QSize available = screen->availableGeometry().size();
  return kDefaultSize.boundedTo(QSize(static_cast<int>(available.width() * kMaxScreenShare),
                                      static_cast<int>(available.height() * kMaxScreenShare)));
}

bool isCloseKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Escape || event.key() == Qt::Key_Space;
}

using Presentation = PreviewWindow::Presentation;

// The view of the file at `path`: the picture, the first PDF page or the start of the text,
// as its contents allow; nothing when none of them fits.
std::pair<Presentation, QWidget*> fileContent(const QString& path, QWidget* parent) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    if (QImage image = reader.read(); !image.isNull()) {
      return {Presentation::image, new ScaledImageView(std::move(image), parent)};
    }
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  if (type.inherits(QStringLiteral("application/pdf"))) {
    if (auto page = QtThumbnailMaker::pdfThumbnail(path.toStdString(), kPdfPagePixels)) {
      return {Presentation::pdf, new ScaledImageView(std::move(*page), parent)};
    }
  } else if (type.inherits(QStringLiteral("text/plain"))) {
    return {Presentation::text, textView(startOfText(path), parent)};
  }
  return {Presentation::nothing, nullptr};
}

std::pair<Presentation, QWidget*> makeContent(const std::optional<Url>& item, QWidget* parent) {
  if (item && item->isFileUrl()) {
    const QString path = QString::fromStdString(item->filePath());
    if (QFileInfo(path).isFile()) {
      if (auto shown = fileContent(path, parent); shown.second) return shown;
    }
  }
  return {item ? Presentation::fileInfo : Presentation::nothing, fileInfoView(item, parent)};
}

}  // namespace

// The window itself. Escape and Space close it also while the text view has the focus.
class PreviewWindowSurface : public QWidget {
 public:
  explicit PreviewWindowSurface(std::function<void()> onClose)
      : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
        onClose_(std::move(onClose)),
        layout_(new QVBoxLayout(this)) {
    setObjectName(PreviewWindow::kObjectName);
    layout_->setContentsMargins(0, 0, 0, 0);
    resize(defaultWindowSize());
    // Over the launcher panel, which floats above ordinary windows too.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
  }

  void setContent(QWidget* content) {
    setFocusProxy(nullptr);
    delete content_;
    content_ = content;
    layout_->addWidget(content_);
    content_->installEventFilter(this);
    if (content_->focusPolicy() != Qt::NoFocus) setFocusProxy(content_);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (isCloseKey(*event)) {
      event->accept();
      onClose_();
      return;
    }
    QWidget::keyPressEvent(event);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && isCloseKey(*static_cast<QKeyEvent*>(event))) {
      onClose_();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClose_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

PreviewWindow::PreviewWindow() = default;

PreviewWindow::~PreviewWindow() {
  // Top-level widgets must go before the application object; after it, the window is left to
  // the process's end.
  if (surface_ && QCoreApplication::instance()) delete surface_.data();
}

bool PreviewWindow::isVisible() const { return surface_ && surface_->isVisible(); }

QWidget* PreviewWindow::window() const { return surface_.data(); }

bool PreviewWindow::isPreviewWindow(const QWidget* widget) {
  return widget && widget->window() && widget->window()->objectName() == kObjectName;
}

void PreviewWindow::open(const DataSource& source) {
  source_ = &source;
  if (!surface_) {
    surface_ = new PreviewWindowSurface([this] {
      close();
      if (onClosedByKey) onClosedByKey();
    });
  }
  reloadData();
  surface_->show();
  surface_->raise();
  surface_->activateWindow();
  surface_->setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewWindow::reloadData() {
  if (!surface_ || !source_) return;
  show(source_->numberOfPreviewItems() > 0 ? source_->previewItem(0) : std::nullopt);
}

void PreviewWindow::close() {
  if (surface_) surface_->hide();
}

void PreviewWindow::show(const std::optional<Url>& item) {
  shownItem_ = item;
  surface_->setWindowTitle(item ? shownName(*item) : QString());
  QWidget* content = nullptr;
  std::tie(presentation_, content) = makeContent(item, surface_);
  surface_->setContent(content);
}

}  // namespace mivora
