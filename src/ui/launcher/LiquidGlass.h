#pragma once

class QPainter;
class QRectF;

namespace mivora {

// The launcher's translucent rounded background: blur (by the compositor, when one blurs),
// tint gradient, inner border, clip and outer border, in light and dark values.
class LiquidGlass {
 public:
  static constexpr double kLauncherCornerRadius = 26;

  // Paints the background layers in `box`. `opaque`: no compositor shows what lies behind,
  // so the tint is drawn without transparency.
  static void paintBackground(QPainter& painter, const QRectF& box, double cornerRadius, bool dark,
                              bool opaque);
  // Paints the outer border over the content.
  static void paintBorder(QPainter& painter, const QRectF& box, double cornerRadius, bool dark);
};

}  // namespace mivora
