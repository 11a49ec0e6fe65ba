#pragma once

#include <QByteArray>
#include <QIODevice>

#include <string>

namespace mivora {

// A regular file of the user's storage as a device Qt's readers read, its bytes read through
// the door to the user's storage (`UserStorage`) a window at a time, so a picture is decoded
// without the file being opened by name where a stopped share could hold the thread for good.
// It opens only a regular file whose storage answered; a read whose storage waits or failed
// fails (`readFailed` tells it, so the file's contents are not blamed). Read only, random
// access. One thread at a time, never the main one: a read may wait the storage judge's patience.
class UserStorageDevice final : public QIODevice {
 public:
  // How much of the file one read through the door takes.
  static constexpr qint64 kWindowBytes = 256 * 1024;

  explicit UserStorageDevice(std::string path);

  bool open(OpenMode mode) override;
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }

  // Whether opening or a read could not be answered: the storage waits or failed.
  bool readFailed() const { return readFailed_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const std::string path_;
  qint64 size_ = 0;
  QByteArray window_;       // the file's bytes from `windowStart_` on
  qint64 windowStart_ = 0;
  bool readFailed_ = false;
};

}  // namespace mivora
