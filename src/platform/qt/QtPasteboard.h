#pragma once

#include <QMetaObject>

#include "platform/Pasteboard.h"

namespace mivora {

// The desktop's clipboard through Qt, which keeps serving the data to other applications
// while the program runs. Needs a QGuiApplication; main thread only.
class QtPasteboard final : public Pasteboard {
 public:
  QtPasteboard();
  ~QtPasteboard() override;
  QtPasteboard(const QtPasteboard&) = delete;
  QtPasteboard& operator=(const QtPasteboard&) = delete;

  void write(const Contents& contents) override;
  Contents read() const override;
  // Counts the clipboard's change signals since this object was made, our own writes included.
  std::int64_t changeCount() const override { return changeCount_; }
  std::vector<std::string> types() const override;

 private:
  std::int64_t changeCount_ = 0;
  QMetaObject::Connection changed_;
};

}  // namespace mivora
