#include "core/shell/settings/LocalModelInstallRow.h"

#include "core/shell/settings/LocalModelInstallTexts.h"

namespace mivora {
namespace {

using Texts = LocalModelInstallTexts;
using Row = LocalModelInstallRow;
using Kind = VizaModelInstallViewModel::Phase::Kind;
using Action = Row::Action;

// What the Search page names each step of the runtime's set-up.
std::string_view settingsStageText(PythonEnvironmentProgress stage) {
  switch (stage) {
    case PythonEnvironmentProgress::downloadingRuntime: return "downloading runtime";
    case PythonEnvironmentProgress::creatingVirtualEnvironment: return "creating environment";
    case PythonEnvironmentProgress::installingDependencies: return "installing dependencies";
    case PythonEnvironmentProgress::ready: return "ready";
  }
  return {};
}

// And the first-run window.
std::string_view firstRunStageText(PythonEnvironmentProgress stage) {
  switch (stage) {
    case PythonEnvironmentProgress::downloadingRuntime: return "downloading its runtime";
    case PythonEnvironmentProgress::creatingVirtualEnvironment: return "creating its environment";
    case PythonEnvironmentProgress::installingDependencies: return "installing components";
    case PythonEnvironmentProgress::ready: return "ready";
  }
  return {};
}

ModelDownloadProgress download(const VizaModelInstallViewModel::Phase& phase) {
  return phase.download.value_or(ModelDownloadProgress::starting());
}

Row row(Row::Symbol symbol, std::string text, Row::Tone tone = Row::Tone::secondary) {
  Row shown;
  shown.symbol = symbol;
  shown.text = std::move(text);
  shown.tone = tone;
  return shown;
}

// The phases the settings row and the first-run card show alike.
Row commonRow(const VizaModelInstallViewModel::Phase& phase) {
  switch (phase.kind) {
    case Kind::checking: return row(Row::Symbol::spinner, "Checking\u2026");
    case Kind::testing: return row(Row::Symbol::spinner, "Checking that Local AI runs\u2026");
    case Kind::notInstalled: {
      Row shown = row(Row::Symbol::none, "Not downloaded yet");
      shown.actions = {Action::download};
      shown.showsLargerModelSwitch = true;
      return shown;
    }
    case Kind::failed: {
      Row shown = row(Row::Symbol::warning, phase.text, Row::Tone::orange);
      shown.actions = {Action::tryAgain};
      return shown;
    }
    default: return {};
  }
}

Row workingRow(const VizaModelInstallViewModel::Phase& phase) {
  return row(Row::Symbol::checkmark, "Local AI is working (" + phase.text + ")", Row::Tone::green);
}

PythonEnvironmentProgress stage(const VizaModelInstallViewModel::Phase& phase) {
  return phase.python.value_or(PythonEnvironmentProgress::ready);
}

}  // namespace

std::string Row::installingText(const ModelDownloadProgress& p) {
  switch (p.kind) {
    case ModelDownloadProgress::Kind::downloading:
      return Texts::downloadingText(p.file, p.fileIndex, p.fileCount, p.bytesExpected);
    case ModelDownloadProgress::Kind::verifying: return Texts::verifyingText(p.file);
    case ModelDownloadProgress::Kind::starting: return "Starting download\u2026";
    case ModelDownloadProgress::Kind::installed: return "Installed";
  }
  return {};
}

double Row::progressFraction(const ModelDownloadProgress& p) {
  switch (p.kind) {
    case ModelDownloadProgress::Kind::downloading:
      return Texts::downloadingFraction(p.fileIndex, p.fileCount, p.bytesReceived,
                                        p.bytesExpected);
    case ModelDownloadProgress::Kind::verifying: return Texts::kVerifyingFraction;
    case ModelDownloadProgress::Kind::starting: return 0;
    case ModelDownloadProgress::Kind::installed: return 1;
  }
  return 0;
}

std::string Row::downloadText(const ModelDownloadProgress& p) {
  switch (p.kind) {
    case ModelDownloadProgress::Kind::downloading:
      return Texts::firstRunDownloadingText(p.fileIndex, p.fileCount);
    case ModelDownloadProgress::Kind::verifying: return "Verifying\u2026";
    case ModelDownloadProgress::Kind::starting: return "Starting download\u2026";
    case ModelDownloadProgress::Kind::installed: return "Installed";
  }
  return {};
}

double Row::downloadFraction(const ModelDownloadProgress& p) {
  if (p.kind == ModelDownloadProgress::Kind::verifying) return Texts::kFirstRunVerifyingFraction;
  return progressFraction(p);
}

Row Row::settingsRow(const VizaModelInstallViewModel::Phase& phase,
                     std::string_view unsupportedReason) {
  switch (phase.kind) {
    case Kind::checking:
    case Kind::testing:
    case Kind::notInstalled:
    case Kind::failed: return commonRow(phase);
    case Kind::unsupported: return row(Symbol::info, Texts::unsupportedInSettings(unsupportedReason));
    case Kind::bootstrappingPython: {
      Row shown = row(Symbol::none, "Setting up Local AI \u2014 " +
                                        std::string(settingsStageText(stage(phase))));
      shown.bar = Bar::indeterminate;
      return shown;
    }
    case Kind::installing: {
      Row shown = row(Symbol::none, installingText(download(phase)));
      shown.bar = Bar::determinate;
      shown.fraction = progressFraction(download(phase));
      shown.actions = {Action::cancel};
      return shown;
    }
    case Kind::working: {
      Row shown = workingRow(phase);
      shown.actions = {Action::remove};
      return shown;
    }
    case Kind::notWorking: {
      Row shown = row(Symbol::warning, "Local AI isn't working. " + phase.text, Tone::orange);
      shown.actions = {Action::fix, Action::checkAgain, Action::showLog};
      shown.footnote =
          "Fix downloads its components again. Until then, search uses built-in ranking.";
      return shown;
    }
  }
  return {};
}

Row Row::firstRunCard(const VizaModelInstallViewModel::Phase& phase,
                      std::string_view unsupportedReason) {
  switch (phase.kind) {
    case Kind::checking:
    case Kind::testing:
    case Kind::notInstalled:
    case Kind::failed: return commonRow(phase);
    case Kind::unsupported: return row(Symbol::info, Texts::unsupportedOnFirstRun(unsupportedReason));
    case Kind::bootstrappingPython: {
      Row shown = row(Symbol::none, "Preparing the AI runtime \u2014 " +
                                        std::string(firstRunStageText(stage(phase))) + "\u2026");
      shown.bar = Bar::indeterminate;
      shown.footnote = "This one-time step can take a minute or two.";
      return shown;
    }
    case Kind::installing: {
      Row shown = row(Symbol::none, downloadText(download(phase)));
      shown.bar = Bar::determinate;
      shown.fraction = downloadFraction(download(phase));
      shown.actions = {Action::cancel};
      return shown;
    }
    case Kind::working: return workingRow(phase);
    case Kind::notWorking: {
      Row shown = row(Symbol::warning, "Local AI downloaded but isn't working. " + phase.text,
                      Tone::orange);
      shown.actions = {Action::fix};
      return shown;
    }
  }
  return {};
}

std::string_view Row::title(Action action) {
  switch (action) {
    case Action::download: return "Download";
    case Action::cancel: return "Cancel";
    case Action::remove: return "Remove";
    case Action::fix: return "Fix";
    case Action::checkAgain: return "Check Again";
    case Action::showLog: return "Show Log";
    case Action::tryAgain: return "Try Again";
  }
  return {};
}

}  // namespace mivora
