#pragma once

#include <functional>
#include <memory>

#include "core/files/PreviewService.h"

namespace mivora {

class ActivityHistory;
class ApplicationCandidateProvider;
class Clock;
class FileCandidateProvider;
class LocalAIHealth;
class MailIntelligence;
class MainLoop;
class MivoraDataStore;
class QueryPlanner;
class UserSettings;
class VizaIntentReranker;

// The program's instances the launcher's live wiring reads (the preview scheduler, the
// empty-query suggestions, the code and mail answers, the follow-up passes, the open-with
// resolution and the mail planner). The program fills it once in its composition root
// (`LiveServices::shell`) and hands it down; a test fills its own. Each accessor gives the same
// instance every time: the program's is made on first use (opening its files then, not when
// the launcher is wired), and those given by reference outlive every part given them. Any
// thread.
struct ShellServices {
  std::shared_ptr<UserSettings> settings;
  std::shared_ptr<const Clock> clock;
  std::function<std::shared_ptr<MivoraDataStore>()> store;
  std::function<std::shared_ptr<ActivityHistory>()> activityHistory;
  std::function<std::shared_ptr<ApplicationCandidateProvider>()> applications;
  std::function<FileCandidateProvider&()> files;
  std::function<QueryPlanner&()> planner;
  std::function<MailIntelligence&()> mail;
  // The local model's health state, made at the first call over that main loop, and the
  // local-model reranker of the follow-up passes.
  std::function<std::shared_ptr<LocalAIHealth>(MainLoop&)> localAIHealth;
  std::function<std::shared_ptr<const VizaIntentReranker>()> intentReranker;
  PreviewService::Services preview;
};

}  // namespace mivora
