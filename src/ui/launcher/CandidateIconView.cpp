#include "ui/launcher/CandidateIconView.h"

#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/launcher/CandidateIconStyle.h"
#include "ui/launcher/IconProvider.h"
#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

// Sizes in points of the 30-point view.
constexpr double kViewSide = 30;
constexpr double kContentSide = 28;
constexpr double kShadowMargin = 6;  // room around the content for its shadow
constexpr double kTileCornerRadius = 7;
constexpr double kTileStrokeWidth = 0.5;
constexpr double kTileStrokeOpacity = 0.25;
constexpr double kTileShadowOpacity = 0.3;
constexpr double kTileShadowRadius = 3;
constexpr double kTileShadowOffsetY = 1.5;
constexpr double kSymbolSide = 16;  // the symbol's box; its drawing is about 14 points
constexpr double kIconShadowOpacity = 0.12;
constexpr double kIconShadowRadius = 2;
constexpr double kIconShadowOffsetY = 1;

// Device pixels per unit of the painter's coordinates.
double deviceScale(const QPainter& painter) {
  const QTransform& world = painter.worldTransform();
  const double worldScale = std::sqrt(std::abs(world.determinant()));
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  return std::max(0.01, worldScale * dpr);
}

// Averages each pixel with its `radius` neighbours along one line; pixels beyond the ends
// count as transparent. Premultiplied pixels average correctly channel by channel.
void blurLine(QRgb* first, int count, int step, int radius, std::vector<QRgb>& line) {
  line.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = first[i * step];
  const auto at = [&](int i) {
    return i < 0 || i >= count ? 0u : line[static_cast<std::size_t>(i)];
  };
  int red = 0, green = 0, blue = 0, alpha = 0;
  const auto add = [&](QRgb pixel, int sign) {
    red += sign * qRed(pixel);
    green += sign * qGreen(pixel);
    blue += sign * qBlue(pixel);
    alpha += sign * qAlpha(pixel);
  };
  for (int i = -radius; i <= radius; ++i) add(at(i), 1);
  const int window = 2 * radius + 1;
  for (int i = 0; i < count; ++i) {
    first[i * step] = qRgba(red / window, green / window, blue / window, alpha / window);
    add(at(i - radius), -1);
    add(at(i + radius + 1), 1);
  }
}

// Three box blurs in each direction come close to a Gaussian blur of that radius.
void blur(QImage& image, double radiusPx) {
  const int box = std::max(1, static_cast<int>(std::lround(radiusPx / 2)));
  const int width = image.width();
  const int height = image.height();
  auto* pixels = reinterpret_cast<QRgb*>(image.bits());
  const int stride = static_cast<int>(image.bytesPerLine() / sizeof(QRgb));
  std::vector<QRgb> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) blurLine(pixels + y * stride, width, 1, box, line);
    for (int x = 0; x < width; ++x) blurLine(pixels + x, height, stride, box, line);
  }
}

// The opaque parts of `shape` in one colour, softened: a shadow to draw under it.
QImage softShadow(const QImage& shape, const QColor& color, double radiusPx) {
  QImage shadow = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&shadow);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(shadow.rect(), color);
  painter.end();
  blur(shadow, radiusPx);
  return shadow;
}

// A transparent canvas for the content plus its shadow margin, `scale` pixels per point.
QImage emptyCanvas(double scale) {
  const int side =
      std::max(1, static_cast<int>(std::ceil((kContentSide + 2 * kShadowMargin) * scale)));
  QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  return canvas;
}

// Makes the painter's unit a point, with the content's top-left corner at the origin.
void beginPoints(QPainter& painter, double scale) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(scale, scale);
  painter.translate(kShadowMargin, kShadowMargin);
}

QImage withShadow(const QImage& content, const QColor& color, double radius, double offsetY,
                  double scale) {
  QImage result = emptyCanvas(scale);
  QPainter painter(&result);
  painter.drawImage(QPointF(0, offsetY * scale), softShadow(content, color, radius * scale));
  painter.drawImage(QPointF(0, 0), content);
  return result;
}

QImage workspaceIcon(const QIcon& icon, double scale) {
  const int requested = std::max(1, static_cast<int>(std::ceil(kContentSide * scale)));
  const QPixmap picture = icon.pixmap(QSize(requested, requested), 1.0);
  QImage content = emptyCanvas(scale);
  if (!picture.isNull()) {
    QPainter painter(&content);
    beginPoints(painter, scale);
    QRectF target(QPointF(),
                  QSizeF(picture.size()).scaled(kContentSide, kContentSide, Qt::KeepAspectRatio));
    target.moveCenter(QPointF(kContentSide / 2, kContentSide / 2));
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
  }
  return withShadow(content, QColor(0, 0, 0, static_cast<int>(255 * kIconShadowOpacity)),
                    kIconShadowRadius, kIconShadowOffsetY, scale);
}

QImage actionSquircle(const SearchCandidate& candidate, double scale) {
  const auto colors = CandidateIconStyle::gradientColors(candidate);
  QImage tile = emptyCanvas(scale);
  {
    QPainter painter(&tile);
    beginPoints(painter, scale);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kContentSide, kContentSide), kTileCornerRadius,
                         kTileCornerRadius);
    QLinearGradient gradient(QPointF(0, 0), QPointF(kContentSide, kContentSide));
    gradient.setColorAt(0, CandidateIconStyle::color(colors[0]));
    gradient.setColorAt(1, CandidateIconStyle::color(colors[1]));
    painter.fillPath(shape, gradient);
    painter.strokePath(
        shape,
        QPen(QColor(255, 255, 255, static_cast<int>(255 * kTileStrokeOpacity)), kTileStrokeWidth));
  }
  QColor shadowColor = CandidateIconStyle::color(colors[0]);
  shadowColor.setAlphaF(shadowColor.alphaF() * static_cast<float>(kTileShadowOpacity));
  QImage result = withShadow(tile, shadowColor, kTileShadowRadius, kTileShadowOffsetY, scale);

  const QPixmap symbol = SymbolIcons::pixmap(CandidateIconStyle::symbolIcon(candidate),
                                             static_cast<int>(kSymbolSide), Qt::white, scale);
  QPainter painter(&result);
  beginPoints(painter, scale);
  QRectF target(0, 0, kSymbolSide, kSymbolSide);
  target.moveCenter(QPointF(kContentSide / 2, kContentSide / 2));
  painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
  return result;
}

QString pictureKey(const SearchCandidate& candidate, const std::optional<QIcon>& icon,
                   int pixelSide) {
  if (icon)
    return QStringLiteral("mivora-candidate-icon:%1:%2").arg(icon->cacheKey()).arg(pixelSide);
  const auto colors = CandidateIconStyle::gradientColors(candidate);
  return QStringLiteral("mivora-candidate-tile:%1:%2:%3:%4")
      .arg(QString::fromStdString(CandidateIconStyle::symbolIcon(candidate)))
      .arg(CandidateIconStyle::color(colors[0]).rgba())
      .arg(CandidateIconStyle::color(colors[1]).rgba())
      .arg(pixelSide);
}

}  // namespace

CandidateIconView::CandidateIconView(QWidget* parent) : QWidget(parent) {
  setFixedSize(static_cast<int>(kViewSide), static_cast<int>(kViewSide));
}

void CandidateIconView::setCandidate(std::optional<SearchCandidate> candidate, bool) {
  // The row draws the selection; the icon looks the same either way.
  candidate_ = std::move(candidate);
  update();
}

void CandidateIconView::setScale(double scale) {
  scale_ = scale;
  update();
}

void CandidateIconView::paint(QPainter& painter, const QRectF& box,
                              const SearchCandidate& candidate) {
  const double unit = box.width() / kViewSide;
  const double scale = deviceScale(painter) * unit;
  const auto icon = IconProvider::shared().icon(candidate);

  const int pixelSide = static_cast<int>(std::ceil((kContentSide + 2 * kShadowMargin) * scale));
  const QString key = pictureKey(candidate, icon, pixelSide);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture =
        QPixmap::fromImage(icon ? workspaceIcon(*icon, scale) : actionSquircle(candidate, scale));
    QPixmapCache::insert(key, picture);
  }
  const double side = (kContentSide + 2 * kShadowMargin) * unit;
  QRectF target(0, 0, side, side);
  target.moveCenter(box.center());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, picture, QRectF(picture.rect()));
  painter.restore();
}

void CandidateIconView::paintEvent(QPaintEvent*) {
  if (!candidate_) return;
  QPainter painter(this);
  const QPointF centre = QRectF(rect()).center();
  painter.translate(centre);
  painter.scale(scale_, scale_);
  paint(painter, QRectF(-kViewSide / 2, -kViewSide / 2, kViewSide, kViewSide), *candidate_);
}

}  // namespace mivora
