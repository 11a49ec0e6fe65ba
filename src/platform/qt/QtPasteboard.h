#pragma once

#include <QMetaObject>

#include <memory>

#include "platform/DesktopClipboard.h"
#include "platform/Pasteboard.h"

namespace mivora {

// The desktop's clipboard through Qt, which keeps serving the data to other applications
// while the program runs. Needs a QGuiApplication; main thread only.
//
// Another application's copy is read by `desktop`, away from the main thread, when there is
// one; Qt reads it otherwise (a platform without a separate reader), and always reads the
// program's own copy, which it holds in memory.
class QtPasteboard final : public Pasteboard {
 public:
  explicit QtPasteboard(std::shared_ptr<DesktopClipboard> desktop = nullptr);
  ~QtPasteboard() override;
  QtPasteboard(const QtPasteboard&) = delete;
  QtPasteboard& operator=(const QtPasteboard&) = delete;

  void write(const Contents& contents) override;
  Contents read() const override;
  // Counts the clipboard's change signals since this object was made, our own writes included.
  std::int64_t changeCount() const override { return changeCount_; }
  std::vector<std::string> types() const override;
  std::shared_ptr<PasteboardReader> reader() const override;

 private:
  std::shared_ptr<DesktopClipboard> desktop_;
  std::int64_t changeCount_ = 0;
  QMetaObject::Connection changed_;
};

}  // namespace mivora
