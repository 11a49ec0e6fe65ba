#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Eventually.h"
#include "NamedRows.h"
#include "ScopedEnvironment.h"
#include "XvfbServer.h"
#include "platform/linux/X11Clipboard.h"
#include "runtime/FailureLines.h"

// Copies made by real owners (xclip, and a Qt program that can hold its text back) read back
// through the clipboard's own connection, under a private X server.
namespace mivora {
namespace {

using platformtest::BackgroundProgram;
using platformtest::eventually;
using platformtest::ScopedEnvironment;
using platformtest::XvfbServer;
using namespace std::chrono_literals;

struct OwnedCopy {
  const char* name;
  std::string bytes;
  const char* target;  // what xclip offers it as
  std::vector<std::string> types;
  std::optional<std::string> text;
};

// Larger than one piece of xclip's, which then sends it in pieces (INCR).
std::string largeText() {
  std::string text;
  for (int line = 0; text.size() < 9'000'000; ++line) {
    text += "line " + std::to_string(line) + " of the copied log, é ü ✓\n";
  }
  return text;
}

// Starts the program with its standard output going to the file; its process id.
pid_t spawnWritingTo(const std::filesystem::path& file, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ) != 0) child = 0;
  posix_spawn_file_actions_destroy(&files);
  return child;
}

class X11ClipboardTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (hasTools()) server_ = XvfbServer::start().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static bool hasTools() {
    return platformtest::isOnPath("Xvfb") && platformtest::isOnPath("xclip");
  }

  void SetUp() override {
    if (!hasTools()) GTEST_SKIP() << "needs Xvfb and xclip";
    ASSERT_NE(server_, nullptr) << "Xvfb did not start";
    display_ = std::make_unique<ScopedEnvironment>("DISPLAY", server_->display().c_str());
    clipboard_ = X11Clipboard::connect();
    ASSERT_NE(clipboard_, nullptr);
    watcher_ = xcb_connect(server_->display().c_str(), nullptr);
  }
  void TearDown() override {
    owner_.reset();
    if (watcher_ != nullptr) {
      EXPECT_TRUE(eventually([this] { return owner() == XCB_NONE; })) << "the owner is left";
      xcb_disconnect(watcher_);
    }
  }

  xcb_window_t owner() {
    const xcb_atom_t clipboard = clipboard_->atom("CLIPBOARD");
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        watcher_, xcb_get_selection_owner(watcher_, clipboard), nullptr);
    const xcb_window_t window = reply != nullptr ? reply->owner : XCB_NONE;
    std::free(reply);
    return window;
  }

  // xclip, in the foreground, owning the clipboard with the bytes as `target`.
  void copy(const std::string& bytes, const std::string& target) {
    const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "copied";
    std::ofstream(file, std::ios::binary) << bytes;
    owner_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{
        "xclip", "-quiet", "-selection", "clipboard", "-t", target, file.string()});
    ASSERT_TRUE(eventually([this] { return owner() != XCB_NONE; })) << "xclip took no clipboard";
  }

  static inline XvfbServer* server_ = nullptr;
  std::unique_ptr<ScopedEnvironment> display_;
  std::shared_ptr<X11Clipboard> clipboard_;
  xcb_connection_t* watcher_ = nullptr;
  std::unique_ptr<BackgroundProgram> owner_;
};

class X11ClipboardCopies : public X11ClipboardTest,
                          public testing::WithParamInterface<OwnedCopy> {};

TEST_P(X11ClipboardCopies, readsTheOwnersTypesAndPlainText) {
  copy(GetParam().bytes, GetParam().target);
  const auto reader = clipboard_->reader();
  EXPECT_EQ(reader->types({}), GetParam().types);
  const std::optional<std::string> text = reader->plainText({});
  ASSERT_EQ(text.has_value(), GetParam().text.has_value());
  if (!text) return;
  EXPECT_EQ(text->size(), GetParam().text->size());
  EXPECT_TRUE(*text == *GetParam().text);  // not printed: it may be megabytes long
}

INSTANTIATE_TEST_SUITE_P(
    X11Clipboard, X11ClipboardCopies,
    testing::Values(
        OwnedCopy{"Utf8Text", "Grüße ✓\n", "UTF8_STRING", {"text/plain"}, "Grüße ✓\n"},
        OwnedCopy{"LargeTextInPieces", largeText(), "UTF8_STRING", {"text/plain"}, largeText()},
        OwnedCopy{"Latin1Text", "caf\xE9 cr\xE8me", "STRING", {"text/plain"}, "café crème"},
        OwnedCopy{"MarkerOnly", "secret", "x-kde-passwordManagerHint",
                  {"x-kde-passwordManagerHint"}, std::nullopt}),
    rowName);

// An owner that ends while it is asked sends nothing more: the read ends with it, long before
// the owner's silence would end it.
TEST_F(X11ClipboardTest, anOwnerThatEndsWhileAskedEndsTheRead) {
  const std::filesystem::path held = std::filesystem::path(std::getenv("HOME")) / "held";
  std::ofstream(held) << "held back";
  const std::filesystem::path said = std::filesystem::path(std::getenv("HOME")) / "offer.out";
  std::filesystem::remove(said);
  const ScopedEnvironment onX11("QT_QPA_PLATFORM", "xcb");
  const pid_t offer = spawnWritingTo(said, {MIVORA_CLIPBOARD_OFFER_PATH, "--held", held.string()});
  ASSERT_GT(offer, 0);
  const auto saidSoFar = [&] {
    std::ifstream file(said);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  ASSERT_TRUE(eventually([&] { return saidSoFar().find("offered") != std::string::npos; }));
  const auto reader = clipboard_->reader();
  auto text = std::async(std::launch::async, [&reader] { return reader->plainText({}); });
  ASSERT_TRUE(eventually([&] { return saidSoFar().find("asked") != std::string::npos; }));
  kill(offer, SIGKILL);
  waitpid(offer, nullptr, 0);

  ASSERT_EQ(text.wait_for(X11Clipboard::kOwnerSilence / 2), std::future_status::ready);
  EXPECT_EQ(text.get(), std::nullopt);
}

// An owner misbehaving as no toolkit lets a program do, owning the clipboard while this exists
// (the tests' selection owner program); ended when it goes, unless another copy ended it first.
class MisbehavingOwner {
 public:
  explicit MisbehavingOwner(std::vector<std::string> behaviour)
      : said_(std::filesystem::path(std::getenv("HOME")) /
              ("owner-" + std::to_string(++started_) + ".out")) {
    behaviour.insert(behaviour.begin(), MIVORA_SELECTION_OWNER_PATH);
    pid_ = spawnWritingTo(said_, std::move(behaviour));
  }
  ~MisbehavingOwner() { end(); }
  MisbehavingOwner(const MisbehavingOwner&) = delete;
  MisbehavingOwner& operator=(const MisbehavingOwner&) = delete;

  bool started() {
    return pid_ > 0 && platformtest::eventually([this] { return said("offered"); });
  }
  bool said(const std::string& word) const {
    std::ifstream file(said_);
    const std::string lines(std::istreambuf_iterator<char>(file), {});
    return lines.find(word + "\n") != std::string::npos;
  }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(std::exchange(pid_, 0), nullptr, 0);
  }
  // It ends by itself once another owner took the clipboard and it has nothing left to send.
  bool ended() {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != pid_) return pid_ <= 0;
    pid_ = 0;
    return true;
  }

 private:
  static inline int started_ = 0;
  std::filesystem::path said_;
  pid_t pid_ = 0;
};

// The text a reader of `clipboard` takes, read on a thread of its own; the owner is ended when
// the read has not ended within `patience`, which ends it.
std::optional<std::string> readEnding(X11Clipboard& clipboard, MisbehavingOwner& owner,
                                      std::chrono::seconds patience, std::stop_token stop = {}) {
  const auto reader = clipboard.reader();
  auto text = std::async(std::launch::async, [&reader, stop] { return reader->plainText(stop); });
  const bool ended = text.wait_for(patience) == std::future_status::ready;
  if (!ended) owner.end();
  EXPECT_TRUE(ended) << "the read had not ended within " << patience.count() << " s";
  return text.get();
}

// An owner that sends pieces without end is cut at the limit and said once in the failure log;
// the pieces it still had to send go to a window that is gone, and the next copy comes in whole.
TEST_F(X11ClipboardTest, anOwnerSendingWithoutEndIsCutAtTheLimit) {
  const testenv::FailureLines failures;
  const auto clipboard = X11Clipboard::connect({.maxCopyBytes = std::size_t{8} << 20});
  ASSERT_NE(clipboard, nullptr);
  MisbehavingOwner owner({"endless", "250000"});
  ASSERT_TRUE(owner.started());

  EXPECT_EQ(readEnding(*clipboard, owner, 60s), std::nullopt);
  EXPECT_THAT(failures.lines(),
              testing::ElementsAre("clipboard: a copy of more than 8 MB was not taken in; the "
                                   "clipboard history keeps copies up to that size"));
  EXPECT_TRUE(platformtest::eventually([&] { return owner.said("dropped"); }));

  copy("copied after the endless owner", "UTF8_STRING");
  ASSERT_TRUE(platformtest::eventually([&] { return owner.ended(); }));
  EXPECT_EQ(clipboard->reader()->plainText({}), "copied after the endless owner");
}

// An owner that is never silent for long, sending a byte now and then, is cut at the longest
// read.
TEST_F(X11ClipboardTest, anOwnerTricklingWithoutEndIsCutAtTheLongestRead) {
  const testenv::FailureLines failures;
  const auto clipboard = X11Clipboard::connect({.longestRead = 2s});
  ASSERT_NE(clipboard, nullptr);
  MisbehavingOwner owner({"trickle", "50"});
  ASSERT_TRUE(owner.started());

  EXPECT_EQ(readEnding(*clipboard, owner, 60s), std::nullopt);
  EXPECT_THAT(failures.lines(),
              testing::ElementsAre("clipboard: a copy still coming in after 2 s was not taken in"));
  EXPECT_TRUE(platformtest::eventually([&] { return owner.said("dropped"); }));
}

// A read whose stop is requested ends at once, whatever the owner still sends, and its
// transfer is closed; nothing is said, as a newer copy stops it.
TEST_F(X11ClipboardTest, aStoppedReadEndsAtOnceAndClosesItsTransfer) {
  const testenv::FailureLines failures;
  MisbehavingOwner owner({"trickle", "50"});
  ASSERT_TRUE(owner.started());
  std::stop_source stop;
  std::jthread stopper([&] {
    if (platformtest::eventually([&] { return owner.said("asked"); })) stop.request_stop();
  });

  EXPECT_EQ(readEnding(*clipboard_, owner, X11Clipboard::kOwnerSilence / 2, stop.get_token()),
            std::nullopt);
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_TRUE(platformtest::eventually([&] { return owner.said("dropped"); }));
  EXPECT_TRUE(failures.lines().empty());
}

// Text is taken only of a text type in 8-bit items: numbers, or text's type in 16-bit items,
// are no text copy.
class X11ClipboardNoText : public X11ClipboardTest,
                           public testing::WithParamInterface<const char*> {};

TEST_P(X11ClipboardNoText, isNoTextCopy) {
  MisbehavingOwner owner({GetParam()});
  ASSERT_TRUE(owner.started());
  EXPECT_EQ(readEnding(*clipboard_, owner, 60s), std::nullopt);
  EXPECT_TRUE(owner.said("asked"));
}

INSTANTIATE_TEST_SUITE_P(X11Clipboard, X11ClipboardNoText,
                         testing::Values("integer32", "utf8-16"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           return row.param[0] == 'i' ? std::string("IntegerItems")
                                                      : std::string("TextIn16BitItems");
                         });

TEST(X11Clipboard, withoutAnOwnerHoldsNothing) {
  if (!platformtest::isOnPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  const auto server = XvfbServer::start();
  ASSERT_NE(server, nullptr);
  const ScopedEnvironment display("DISPLAY", server->display().c_str());
  const auto clipboard = X11Clipboard::connect();
  ASSERT_NE(clipboard, nullptr);
  const auto reader = clipboard->reader();
  EXPECT_TRUE(reader->types({}).empty());
  EXPECT_EQ(reader->plainText({}), std::nullopt);
}

}  // namespace
}  // namespace mivora
