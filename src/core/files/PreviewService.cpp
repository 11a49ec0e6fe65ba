#include "core/files/PreviewService.h"

#include <filesystem>
#include <system_error>

#include "core/files/FileSizeText.h"
#include "core/files/PreviewSnippet.h"
#include "core/model/CandidateId.h"
#include "core/model/CredentialText.h"
#include "core/model/MetadataKey.h"
#include "core/model/ResultKinds.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "platform/FileEnumerator.h"
#include "platform/FileTypeDescriptions.h"
#include "platform/Paths.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"

namespace mivora::PreviewService {
namespace {

// The desktop's own description of a folder (shared-mime-info's inode/directory).
constexpr std::string_view kFolderKind = "Folder";
constexpr std::string_view kScreenCaptureKind = "Screen capture";
constexpr std::string_view kWindowKind = "Window";
constexpr std::string_view kClipboardKind = "Clipboard";
constexpr std::string_view kWebPageKind = "Website";
constexpr std::string_view kCalendarEventKind = "Calendar event";
constexpr std::string_view kTerminalCommandKind = "Terminal command";
constexpr std::string_view kLocalTextSource = "On-screen text (local OCR)";
constexpr std::string_view kDesktopFileSuffix = ".desktop";
constexpr std::string_view kApplicationsFolder = "/applications/";
// What a mail answer's attachment row keeps of its message.
constexpr std::string_view kSenderKey = "sender";
constexpr std::string_view kSubjectKey = "subject";

// The pieces one preview is built from: the candidate, the time every relative date is
// measured from, and the content being filled.
struct Builder {
  const Services& services;
  const SearchCandidate& candidate;
  Date now;
  PreviewContent& preview;

  void add(std::string_view label, std::string value) const {
    preview.facts.push_back(PreviewFact{std::string(label), std::move(value)});
  }
  void addIfPresent(std::string_view label, const std::optional<std::string>& value) const {
    if (value) add(label, *value);
  }
  void addMetadata(std::string_view label, std::string_view key) const {
    addIfPresent(label, candidate.metadataValue(std::string(key)));
  }
  // Days as the calendar counts them, as the result's row tells its age.
  void addDate(std::string_view label, const std::optional<Date>& date) const {
    if (date) add(label, services.dates->localizedStringByCalendarDays(*date, now));
  }
};

std::string countText(std::size_t count) {
  return count == 1 ? std::string("1 item") : std::to_string(count) + " items";
}

// What the preview shows of the file itself is asked through the door to the user's storage:
// storage that waits shows none of it.
std::size_t entryCount(const std::string& folder) {
  const auto listing = UserStorage::shared()->list(folder);
  return listing.value ? listing.value->size() : 0;
}

std::optional<std::uint64_t> regularFileSize(const std::string& path, const FileValues& values) {
  if (!values.isRegularFile) return std::nullopt;
  const auto status = UserStorage::shared()->status(path);
  if (!status.value || status.value->kind != UserStorage::Kind::file) return std::nullopt;
  return status.value->size;
}

// The desktop-file id of an application's entry: its path below an "applications" folder
// with "/" written as "-", without ".desktop"; nothing for a file that is no desktop entry.
std::optional<std::string> desktopFileId(const std::string& path) {
  if (!path.ends_with(kDesktopFileSuffix)) return std::nullopt;
  const std::size_t folder = path.rfind(kApplicationsFolder);
  std::string id = folder == std::string::npos ? std::filesystem::path(path).filename().string()
                                               : path.substr(folder + kApplicationsFolder.size());
  id.resize(id.size() - kDesktopFileSuffix.size());
  for (char& c : id) {
    if (c == '/') c = '-';
  }
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<std::string> downloadSource(const SearchCandidate& candidate) {
  if (auto service = candidate.metadataValue(std::string(MetadataKey::service))) return service;
  if (auto domain = candidate.metadataValue(std::string(MetadataKey::domain))) return domain;
  return candidate.originApp();
}

// A message of a mail answer, and an attachment of one, may open a copy in the program's own
// folder: its preview names the message, never that copy's place or dates.
bool isMailRow(const SearchCandidate& candidate) {
  return candidate.id().starts_with(CandidateId::mailAttachment) ||
         candidate.id().starts_with(CandidateId::mail);
}

void addMessageFacts(const Builder& builder) {
  builder.addMetadata("From", kSenderKey);
  const auto subject = builder.candidate.metadataValue(std::string(kSubjectKey));
  if (subject && !subject->empty()) builder.add("Subject", *subject);
  builder.addDate("Sent", builder.candidate.modifiedAt());
}

std::optional<std::string> kindOf(const Builder& builder, const Url& url,
                                  const FileValues& values) {
  const SearchCandidate& candidate = builder.candidate;
  if (candidate.type() == SearchCandidateType::application) return std::nullopt;
  if (values.isDirectory) return std::string(kFolderKind);
  return builder.services.fileTypes->description(text::lowercased(url.pathExtension()));
}

// A file on storage that does not answer is told from what the index holds, without a look at
// it: its kind by its name, and the text the index kept of it.
void fillFromIndex(const Builder& builder, const IndexPolicy& policy, const Url& url,
                   const std::optional<std::string>& extractedText,
                   const std::vector<std::string>& terms) {
  if (auto kind = builder.services.fileTypes->description(text::lowercased(url.pathExtension())))
    builder.preview.kind = std::move(*kind);
  builder.addIfPresent("Downloaded from", downloadSource(builder.candidate));
  if (policy.hidesContent(url.lastPathComponent())) {
    builder.preview.contentsHidden = true;
    return;
  }
  if (!extractedText || extractedText->empty()) return;
  if (CredentialText::holdsCredential(*extractedText)) {
    builder.preview.contentsHidden = true;
    return;
  }
  builder.preview.snippet = PreviewSnippet::extract(*extractedText, terms, kFileSnippetRadius);
}

void fillFileOrApplication(const Builder& builder, const IndexPolicy& policy,
                           const std::optional<std::string>& extractedText,
                           const std::vector<std::string>& terms) {
  const SearchCandidate& candidate = builder.candidate;
  if (!candidate.path()) return;
  const Url& url = *candidate.path();
  const std::string path = url.filePath();
  const bool isFile = candidate.type() == SearchCandidateType::file;
  if (isFile && StorageJudge::shared()->waits(path)) {
    fillFromIndex(builder, policy, url, extractedText, terms);
    return;
  }
  const std::optional<FileValues> values = builder.services.files->values(path);
  if (values) {
    if (auto kind = kindOf(builder, url, *values)) builder.preview.kind = std::move(*kind);
  }
  const bool isDirectory = values && values->isDirectory;
  if (isFile && isDirectory) {
    builder.add("Contains", countText(entryCount(path)));
  } else if (isFile && values) {
    if (auto size = regularFileSize(path, *values)) builder.add("Size", fileSizeText(*size));
  }
  if (isMailRow(candidate)) {
    addMessageFacts(builder);
  } else if (values) {
    builder.addDate("Modified", values->modified);
    builder.addDate("Created", values->created);
  }
  if (!isFile && values) builder.addIfPresent("Bundle ID", desktopFileId(path));
  builder.addIfPresent("Downloaded from", downloadSource(candidate));
  if (!isFile || isDirectory) return;
  if (policy.hidesContent(url.lastPathComponent())) {
    builder.preview.contentsHidden = true;
    return;
  }
  const std::optional<std::string> text = fileText(builder.services, url, extractedText);
  if (!text) return;
  if (CredentialText::holdsCredential(*text)) {
    builder.preview.contentsHidden = true;
    return;
  }
  builder.preview.snippet = PreviewSnippet::extract(*text, terms, kFileSnippetRadius);
}

void fillWindow(const Builder& builder, const std::vector<std::string>& terms) {
  const SearchCandidate& candidate = builder.candidate;
  const bool screenCapture =
      candidate.metadataValue(std::string(MetadataKey::visualEvidence)) == "true";
  builder.preview.kind = screenCapture ? kScreenCaptureKind : kWindowKind;
  builder.addIfPresent("App", candidate.originApp());
  builder.addDate("Captured", candidate.lastOpenedAt());
  const auto screenText = candidate.metadataValue(std::string(MetadataKey::localSearchText));
  if (screenCapture && screenText && !screenText->empty()) {
    builder.add("Source", std::string(kLocalTextSource));
    builder.preview.snippet = PreviewSnippet::extract(*screenText, terms, kOtherSnippetRadius);
  } else if (builder.preview.facts.empty()) {
    builder.addIfPresent("App", candidate.subtitle());
  }
}

void fillClipboard(const Builder& builder, const std::vector<std::string>& terms) {
  const SearchCandidate& candidate = builder.candidate;
  builder.preview.kind = kClipboardKind;
  const std::optional<std::string>& copied = candidate.clipboardContent();
  // A long copy's candidate holds only its opening; its whole length comes with it.
  const auto length = candidate.metadataValue(std::string(MetadataKey::clipboardLength));
  if (length) {
    builder.add("Length", *length + " characters");
  } else if (copied) {
    builder.add("Length", std::to_string(text::graphemeCount(*copied)) + " characters");
  }
  builder.addIfPresent("Copied from", candidate.originApp());
  if (copied)
    builder.preview.snippet = PreviewSnippet::extract(*copied, terms, kOtherSnippetRadius);
}

void fillWebPage(const Builder& builder) {
  builder.preview.kind = kWebPageKind;
  builder.addIfPresent("Address", builder.candidate.sourceUrl());
  builder.addDate("Visited", builder.candidate.lastOpenedAt());
}

void fillCalendarEvent(const Builder& builder, const std::vector<std::string>& terms) {
  builder.preview.kind = kCalendarEventKind;
  builder.addMetadata("When", MetadataKey::eventWhen);
  builder.addMetadata("Calendar", MetadataKey::eventCalendar);
  builder.addMetadata("Where", MetadataKey::eventLocation);
  builder.addMetadata("With", MetadataKey::eventAttendees);
  if (auto notes = builder.candidate.metadataValue(std::string(MetadataKey::eventNotes))) {
    builder.preview.snippet = PreviewSnippet::extract(*notes, terms, kOtherSnippetRadius);
  }
}

// The path with the home folder written as "~" when it begins with it.
std::string abbreviatingHomePrefix(const std::string& path) {
  std::string home = paths::home().string();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty() || home == "/" || !path.starts_with(home)) return path;
  if (path.size() != home.size() && path[home.size()] != '/') return path;
  return "~" + path.substr(home.size());
}

void fillTerminalCommand(const Builder& builder) {
  const SearchCandidate& candidate = builder.candidate;
  builder.preview.kind = kTerminalCommandKind;
  builder.addDate("Ran", candidate.lastOpenedAt());
  if (candidate.path()) builder.add("Folder", abbreviatingHomePrefix(candidate.path()->filePath()));
  builder.addMetadata("Project", MetadataKey::projectSummary);
  const std::optional<std::string>& command = candidate.clipboardContent();
  if (command && !command->empty()) builder.preview.snippet = *command;
}

}  // namespace

PreviewContent content(const Services& services, const SearchCandidate& candidate,
                       const std::vector<std::string>& terms, const IndexPolicy& policy,
                       const std::optional<std::string>& extractedText) {
  PreviewContent preview;
  preview.title = candidate.title();
  preview.kind = displayName(candidate.type());
  preview.terms = terms;
  if (candidate.path() && !isMailRow(candidate)) preview.path = candidate.path()->filePath();
  const Builder builder{services, candidate, services.clock->now(), preview};

  using Layout = ResultKind::PreviewLayout;
  switch (ResultKinds::of(candidate.type()).preview) {
    case Layout::document:
      fillFileOrApplication(builder, policy, extractedText, terms);
      break;
    case Layout::window:
      fillWindow(builder, terms);
      break;
    case Layout::clipboard:
      fillClipboard(builder, terms);
      break;
    case Layout::webPage:
      fillWebPage(builder);
      break;
    case Layout::calendarEvent:
      fillCalendarEvent(builder, terms);
      break;
    case Layout::terminalCommand:
      fillTerminalCommand(builder);
      break;
    case Layout::subtitle:
      if (candidate.subtitle() && !candidate.subtitle()->empty()) {
        preview.snippet = candidate.subtitle();
      }
      break;
  }
  return preview;
}

}  // namespace mivora::PreviewService
