#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace mivora {

class AdvancedGroupHeader;

// A group of advanced options, closed when made: a header (a chevron that turns down while
// open, and the title, in the secondary colour) that opens and closes it when clicked, and
// while open the content `makeContent` builds. Closing discards the content; it is built
// again at the next opening.
class AdvancedGroup : public QWidget {
 public:
  AdvancedGroup(QString title, std::function<QWidget*()> makeContent, QWidget* parent = nullptr);

  bool isOpen() const { return content_ != nullptr; }
  void setOpen(bool open);
  void toggle() { setOpen(!isOpen()); }
  // The content while open, else null.
  QWidget* content() const { return content_; }

 private:
  std::function<QWidget*()> makeContent_;
  QVBoxLayout* layout_;
  AdvancedGroupHeader* header_;
  QWidget* content_ = nullptr;
};

}  // namespace mivora
