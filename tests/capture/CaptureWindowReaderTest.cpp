#include <gtest/gtest.h>

#include "core/capture/CaptureWindowReader.h"
#include "platform/fake/FakeWindowDocuments.h"

namespace mivora {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kViewer = 31;
const Date kStart = Date{} + std::chrono::hours(24 * 20000);

FrontmostApp::FrontWindow viewer(std::uint32_t id, std::string title) {
  return {.application = {.appName = "Viewer", .bundleId = "viewer"},
          .processId = kViewer,
          .windowId = id,
          .title = std::move(title)};
}

// The window is withheld until it has stayed in front, and the reader says how long that still
// is; an application registering its document in that time is heard before anything of the
// window is kept.
TEST(CaptureWindowReader, aWindowIsReadOnlyOnceItHasStayedInFront) {
  const IndexPolicy policy({"/home/u/Private"}, {}, IndexPolicy::defaultSensitivePatterns());
  FakeWindowDocuments documents;
  CaptureWindowReader reader;
  const milliseconds settle = CaptureWindowReader::kSettleTime;
  const auto read = [&](const FrontmostApp::FrontWindow& window, milliseconds at) {
    return reader.read(window, policy, documents, kStart + at);
  };
  const auto waiting = [](milliseconds left) {
    return FocusedWindow::Info{.withheld = true, .readableIn = left};
  };

  EXPECT_EQ(read(viewer(1, "ledger.ods — Viewer"), milliseconds(0)), waiting(settle));
  documents.set(kViewer, {{"/home/u/Private/ledger.ods", kStart}});
  EXPECT_EQ(read(viewer(1, "ledger.ods — Viewer"), settle - milliseconds(1)),
            waiting(milliseconds(1)));
  // Now withheld by its document, for good.
  EXPECT_EQ(read(viewer(1, "ledger.ods — Viewer"), settle), FocusedWindow::Info{.withheld = true});

  // Another window, or the same window with another title, waits again.
  const FocusedWindow::Info report{.title = "report.txt — Viewer"};
  EXPECT_EQ(read(viewer(1, "report.txt — Viewer"), settle), waiting(settle));
  EXPECT_EQ(read(viewer(1, "report.txt — Viewer"), settle + milliseconds(500)),
            waiting(milliseconds(1500)));
  EXPECT_EQ(read(viewer(1, "report.txt — Viewer"), settle * 2), report);
  EXPECT_EQ(read(viewer(2, "report.txt — Viewer"), settle * 2), waiting(settle));
  EXPECT_EQ(read(viewer(2, "report.txt — Viewer"), settle * 3), report);
  // A clock set back starts the wait again rather than counting it as passed.
  EXPECT_EQ(read(viewer(2, "report.txt — Viewer"), milliseconds(0)), waiting(settle));
}

}  // namespace
}  // namespace mivora
