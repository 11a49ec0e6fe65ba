#pragma once

#include <QColor>
#include <QPalette>

namespace mivora::uitest {

// A dark appearance like a desktop's dark theme, for drawing views both ways.
inline QPalette darkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xec));
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
  dark.setColor(QPalette::Text, QColor(0xec, 0xec, 0xec));
  dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
  dark.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xec));
  dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9e));
  dark.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x44));
  dark.setColor(QPalette::Highlight, QColor(10, 122, 255));
  return dark;
}

}  // namespace mivora::uitest
