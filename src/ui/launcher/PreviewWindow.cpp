#include "ui/launcher/PreviewWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/files/FileSizeText.h"
#include "core/runtime/VisibleControls.h"
#include "platform/FileStart.h"
#include "platform/UserStorage.h"
#include "ui/launcher/BoundedPictureReader.h"
#include "ui/launcher/IconTheme.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/QtThumbnailMaker.h"
#include "ui/launcher/SymbolIcons.h"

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

// The file's first bytes, read aside by the document reader, so that storage that stopped
// answering holds up the reader and never a thread of the launcher (which the kernel would not
// let end, keeping the launcher from ending). Nothing when the file's contents are not to be
// looked at here: its storage does not answer, or it cannot be read; the bytes are read here
// only when no reader could start.
std::optional<FileStart> startReadAside(const std::string& filePath) {
  FileStart start = readFileStartAside(filePath, static_cast<std::size_t>(kMaxTextBytes));
  if (start.outcome == FileStart::Outcome::noReader) {
    // No reader could start: the bytes are read through the door, which passes over storage
    // judged waiting and leaves a read that does not return to the judge.
    UserStorage::Answer<std::string> bytes =
        UserStorage::shared()->read(filePath, static_cast<std::size_t>(kMaxTextBytes));
    if (!bytes.value) return std::nullopt;
    start = {FileStart::Outcome::read, std::move(*bytes.value)};
  }
  if (start.outcome != FileStart::Outcome::read) return std::nullopt;
  return start;
}

QMimeType contentType(const QString& path, const FileStart& start) {
  return QMimeDatabase().mimeTypeForFileNameAndData(path, QByteArray::fromStdString(start.bytes));
}

QString startOfText(const FileStart& start) {
  return QString::fromUtf8(QByteArray::fromStdString(start.bytes));
}

QWidget* textView(const QString& text, QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setPlainText(text);
  return view;
}

// The theme's icon for a type's icon names, the first the theme has.
QIcon typeIcon(const QStringList& iconNames) {
  for (const QString& name : iconNames) {
    if (name.isEmpty()) continue;
    if (auto icon = IconTheme::icon(name)) return *icon;
  }
  return SymbolIcons::icon("doc");
}

QStringList iconNamesOf(const QMimeType& type) {
  return {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")};
}

// The icon the file's name suggests; the file itself is not looked at.
QStringList iconNamesByName(const QString& path) {
  const QMimeDatabase database;
  const QList<QMimeType> types = database.mimeTypesForFileName(path);
  return iconNamesOf(types.isEmpty()
                         ? database.mimeTypeForName(QStringLiteral("application/octet-stream"))
                         : types.front());
}

// The item's icon, name and, for a regular file, its size.
QWidget* fileInfoView(const std::optional<Url>& item, const QStringList& iconNames,
                      std::optional<std::uint64_t> bytes, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* layout = new QVBoxLayout(view);
  layout->addStretch();
  if (item) {
    auto* icon = new QLabel(view);
    icon->setPixmap(typeIcon(iconNames).pixmap(kFileIconSize, kFileIconSize));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* name = new QLabel(shownName(*item), view);
    name->setTextFormat(Qt::PlainText);
    name->setFont(LauncherStyle::font(15, QFont::DemiBold));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    layout->addWidget(name);
    if (bytes) {
      auto* size = new QLabel(QString::fromStdString(fileSizeText(*bytes)), view);
      size->setAlignment(Qt::AlignCenter);
      layout->addWidget(size);
    }
  }
  layout->addStretch();
  return view;
}

using Presentation = PreviewWindow::Presentation;

// What the file is, as far as the preview needs to know.
struct FileKind {
  bool isFolder = false;
  bool isFile = false;  // a regular file (links followed)
  std::uint64_t bytes = 0;
  int error = 0;  // the error the look met, 0 when none
};

// Any thread. What the file is, asked through the door to the user's storage, so storage that
// stopped answering keeps the preparing thread at most for the judge's patience (and a storage
// judged waiting not at all); nothing when the storage did not answer, or answered with an
// error that tells it cannot be reached (the judge is told).
std::optional<FileKind> lookAtFileKind(const std::string& filePath) {
  const UserStorage::Answer<UserStorage::Status> status = UserStorage::shared()->status(filePath);
  if (status.pending()) return std::nullopt;
  FileKind kind;
  if (!status.value) {
    kind.error = status.error;
    return kind;
  }
  kind.isFolder = status.value->kind == UserStorage::Kind::folder;
  kind.isFile = status.value->kind == UserStorage::Kind::file;
  if (kind.isFile) kind.bytes = status.value->size;
  return kind;
}

// What the window shows of a file, prepared away from the main thread.
struct PreparedContent {
  Presentation presentation = Presentation::fileInfo;
  QImage image;                        // image, pdf
  QString text;                        // text
  QStringList iconNames;               // fileInfo: the icon of the type its contents tell
  std::optional<std::uint64_t> bytes;  // fileInfo: the size of a regular file
};

// Any thread, as it reads the file: the picture (within the decoding budget), the first PDF
// page or the start of the text, as its contents allow; else what the file information shows.
// A file whose storage does not answer is shown by its name.
PreparedContent prepareContent(const std::string& filePath) {
  const QString path = QString::fromStdString(filePath);
  const std::optional<FileKind> kind = lookAtFileKind(filePath);
  PreparedContent prepared;
  if (kind && kind->isFolder) {
    prepared.iconNames = {QStringLiteral("folder")};
    return prepared;
  }
  if (!kind || !kind->isFile) {
    prepared.iconNames = iconNamesByName(path);
    return prepared;
  }
  prepared.bytes = kind->bytes;
  const std::optional<FileStart> start = startReadAside(filePath);
  if (!start) {
    prepared.iconNames = iconNamesByName(path);
    return prepared;
  }
  BoundedPictureReader::Result picture =
      BoundedPictureReader::readFile(filePath, PreviewWindow::kPicturePixels);
  if (picture.outcome == BoundedPictureReader::Outcome::decoded) {
    return {Presentation::image, std::move(picture.image), {}, {}, {}};
  }
  const QMimeType type = contentType(path, *start);
  prepared.iconNames = iconNamesOf(type);
  // A picture beyond the budget, damaged or unreadable is shown by its icon.
  if (picture.outcome != BoundedPictureReader::Outcome::notAPicture) return prepared;
  if (type.inherits(QStringLiteral("application/pdf"))) {
    if (auto page = QtThumbnailMaker::pdfThumbnail(filePath, kPdfPagePixels)) {
      return {Presentation::pdf, std::move(*page), {}, {}, {}};
    }
  } else if (type.inherits(QStringLiteral("text/plain"))) {
    return {Presentation::text, {}, startOfText(*start), {}, {}};
  }
  return prepared;
}

QWidget* preparedView(const Url& item, const PreparedContent& prepared, QWidget* parent) {
  switch (prepared.presentation) {
    case Presentation::image:
    case Presentation::pdf: return new ScaledImageView(prepared.image, parent);
    case Presentation::text: return textView(prepared.text, parent);
    default: return fileInfoView(item, prepared.iconNames, prepared.bytes, parent);
  }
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
    // Contents arrive after the window took the focus: a text view takes it over then.
    if (isActiveWindow()) setFocus(Qt::OtherFocusReason);
  }

  // Lets go of what the window shows (a picture of up to 16 MB), as it is hidden.
  void dropContent() {
    setFocusProxy(nullptr);
    delete content_;
    content_ = nullptr;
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

PreviewWindow::PreviewWindow(BackgroundRunner runInBackground)
    : runInBackground_(std::move(runInBackground)) {
  BoundedPictureReader::installAllocationLimit();
}

PreviewWindow::~PreviewWindow() {
  stopPreparing();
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
  // Contents prepared meanwhile arrive for a request no longer shown: the closed window keeps
  // none of them.
  ++shownRequest_;
  stopPreparing();
  if (!surface_) return;
  surface_->hide();
  surface_->dropContent();
}

void PreviewWindow::stopPreparing() {
  if (preparing_) preparing_->stop();
  preparing_.reset();
}

void PreviewWindow::show(const std::optional<Url>& item) {
  shownItem_ = item;
  const std::uint64_t request = ++shownRequest_;
  stopPreparing();
  surface_->setWindowTitle(item ? shownName(*item) : QString());
  if (!item || !item->isFileUrl()) {
    presentation_ = item ? Presentation::fileInfo : Presentation::nothing;
    surface_->setContent(fileInfoView(item, {}, std::nullopt, surface_));
    return;
  }
  const std::string path = item->filePath();
  presentation_ = Presentation::placeholder;
  surface_->setContent(
      fileInfoView(item, iconNamesByName(QString::fromStdString(path)), std::nullopt, surface_));
  preparing_ = std::make_shared<WorkStop>();
  runInBackground_([alive = std::weak_ptr<bool>(alive_), this, request, item = *item, path,
                    stop = preparing_] {
    // An item replaced or closed before its turn came is not read at all.
    if (stop->stopped()) return;
    const WorkStop::Scope scope(stop);
    auto prepared = std::make_shared<PreparedContent>(prepareContent(path));
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;  // the program is ending
    QMetaObject::invokeMethod(
        application,
        [alive, this, request, item, prepared] {
          // Main thread: the window and its latest request are looked at only here.
          if (alive.expired() || !surface_ || request != shownRequest_) return;
          presentation_ = prepared->presentation;
          surface_->setContent(preparedView(item, *prepared, surface_));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace mivora
