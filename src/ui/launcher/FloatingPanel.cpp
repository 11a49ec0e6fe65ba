#include "ui/launcher/FloatingPanel.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "core/files/QuickLookPreviewManager.h"
#include "platform/FloatingWindowSystem.h"
#include "ui/launcher/LauncherView.h"
#include "ui/launcher/LiquidGlass.h"
#include "ui/launcher/PreviewWindow.h"

namespace mivora {
namespace {

FloatingPanelGeometry::Rect toRect(const QRect& rect) {
  return {static_cast<double>(rect.x()), static_cast<double>(rect.y()),
          static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

}  // namespace

class FloatingPanel::WindowFrame final : public FloatingPanelGeometry::Window {
 public:
  explicit WindowFrame(QWidget& window) : window_(window) {}

  FloatingPanelGeometry::Rect frame() const override { return toRect(window_.geometry()); }

  void setFrame(const FloatingPanelGeometry::Rect& frame) override {
    window_.setGeometry(qRound(frame.x), qRound(frame.y), qRound(frame.width),
                        qRound(frame.height));
  }

  std::optional<FloatingPanelGeometry::Rect> currentScreenArea() const override {
    const QScreen* screen = window_.screen();
    if (!screen) return mainScreenArea();
    return toRect(screen->availableGeometry());
  }

  std::optional<FloatingPanelGeometry::Rect> mainScreenArea() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return toRect(screen->availableGeometry());
  }

 private:
  QWidget& window_;
};

FloatingPanel::FloatingPanel(LauncherViewModel& viewModel, MainLoop& mainLoop, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      frame_(std::make_unique<WindowFrame>(*this)),
      geometry_(std::make_unique<FloatingPanelGeometry>(*frame_, mainLoop)),
      quickLook_(viewModel.services().quickLook) {
  setWindowTitle(QStringLiteral("Orvanta"));
  setObjectName(QStringLiteral("OrvantaPanel"));
  translucent_ = FloatingWindowSystem::shared()->hasCompositor();
  if (translucent_) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  view_ = new LauncherView(viewModel, this);
  view_->setOpaqueBackground(!translucent_);
  resize(static_cast<int>(FloatingPanelGeometry::kWidth), static_cast<int>(kInitialHeight));
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::presentCentered(std::uint32_t timestamp) {
  geometry_->placeAtStandardPosition();
  show();
  const auto windowId = static_cast<std::uint32_t>(winId());
  FloatingWindowSystem::shared()->makeFloatingPanel(windowId);
  raise();
  activateWindow();
  FloatingWindowSystem::shared()->activate(windowId, timestamp);
}

void FloatingPanel::dismiss() {
  if (quickLook_) quickLook_->closeQuickLook();
  hide();
}

void FloatingPanel::regainFocus() {
  if (!isVisible()) return;
  raise();
  activateWindow();
  FloatingWindowSystem::shared()->activate(static_cast<std::uint32_t>(winId()), /*timestamp=*/0);
}

bool FloatingPanel::hasLostFocusSinceShown() const {
  return FloatingWindowSystem::shared()->hasLostFocusSinceActivation(
      static_cast<std::uint32_t>(winId()));
}

void FloatingPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

bool FloatingPanel::keepsLauncherOpen(const QWidget* window) {
  if (!window) return false;
  if (PreviewWindow::isPreviewWindow(window)) return true;
  if (qobject_cast<const QFileDialog*>(window)) return true;
  const QString className = QString::fromLatin1(window->metaObject()->className());
  return className.contains(QStringLiteral("Popover")) ||
         className.contains(QStringLiteral("Sharing"));
}

void FloatingPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // The window system finishes moving the focus first; who has it is known afterwards.
    QPointer<FloatingPanel> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->checkFocusLoss();
    });
  }
}

void FloatingPanel::checkFocusLoss() {
  if (!isVisible() || isActiveWindow()) return;
  if (keepsLauncherOpen(QApplication::activeWindow())) return;
  dismiss();
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
  updateMask();
}

void FloatingPanel::updateMask() {
  if (translucent_) {
    FloatingWindowSystem::shared()->setBlurBehind(
        static_cast<std::uint32_t>(winId()), 0, 0, width(), height(),
        static_cast<int>(LiquidGlass::kLauncherCornerRadius));
    return;
  }
  // Without a compositor transparent pixels would show black: cut the corners instead.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), LiquidGlass::kLauncherCornerRadius,
                         LiquidGlass::kLauncherCornerRadius);
  setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

}  // namespace mivora
