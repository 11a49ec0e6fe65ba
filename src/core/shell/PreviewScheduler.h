#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/PreviewContent.h"
#include "core/files/ThumbnailImage.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/ShellServices.h"

namespace mivora {

// Keeps the preview of the selected result while the user wants the preview pane: after a
// short quiet period it builds the content away from the main thread and publishes it, then,
// for files, records the file as viewed and publishes a thumbnail. Every newer request
// replaces the pending one, so a burst of selection changes yields one preview, of the last.
//
// Main thread only; published values arrive through the callbacks on the main thread.
class PreviewScheduler {
 public:
  // The settling delay that absorbs key repeat and rapid clicking.
  static constexpr std::chrono::milliseconds kQuietPeriod{70};
  // The thumbnail's side in points; the pane scales it to its image box.
  static constexpr double kThumbnailSidePoints = 220;

  // What a preview reads. Every function runs on the background runner.
  struct Environment {
    MainLoop* mainLoop = nullptr;
    BackgroundRunner runInBackground;
    // The text the file index holds for a path, or nothing.
    std::function<std::optional<std::string>(const std::string& path)> extractedText;
    std::function<PreviewContent(const SearchCandidate&, const std::vector<std::string>& terms,
                                 const IndexPolicy&, const std::optional<std::string>& extracted)>
        buildContent;
    std::function<std::optional<ThumbnailImage>(const Url& file, double sidePoints)> thumbnail;
    // Main thread, read when a preview is scheduled.
    std::function<IndexPolicy()> policy;
    // Main thread, read when the content is published: activity recording is on.
    std::function<bool()> recordsActivity;
    // Records a file as viewed in the activity history; its errors are ignored. May be empty.
    std::function<void(const SearchCandidate&)> recordViewed;
  };

  // The program's environment: the file index of the program's file provider, the preview
  // service, the program's settings, clock and activity history, the shared pool.
  static Environment live(MainLoop& mainLoop, const ShellServices& services);

  struct Callbacks {
    std::function<void(std::optional<PreviewContent>)> setContent;
    std::function<void(std::optional<ThumbnailImage>)> setThumbnail;
  };

  PreviewScheduler(Environment environment, Callbacks callbacks);
  // Pending previews are dropped.
  ~PreviewScheduler();
  PreviewScheduler(const PreviewScheduler&) = delete;
  PreviewScheduler& operator=(const PreviewScheduler&) = delete;

  // `schedulePreview()`: with the pane wanted, replaces the pending preview by one of
  // `selected` cut around `terms`; nothing selected clears the pane at once. With the pane not
  // wanted nothing happens, the shown preview included.
  void schedule(bool previewVisible, const std::optional<SearchCandidate>& selected,
                const std::vector<std::string>& terms);

  // Drops the pending preview and leaves the shown one as it is (the pane was turned off).
  void cancel();

 private:
  struct State;
  struct Job;

  static void publishContent(const std::shared_ptr<State>& state, const std::shared_ptr<Job>& job,
                             PreviewContent content);
  static void makeThumbnail(const std::shared_ptr<State>& state, const std::shared_ptr<Job>& job,
                            bool record);

  std::shared_ptr<State> state_;
};

}  // namespace mivora
