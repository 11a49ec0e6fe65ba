#include "core/intelligence/mail/MailAnswers.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/intelligence/mail/AttachmentName.h"
#include "core/intelligence/mail/MailMessageBytes.h"
#include "core/model/MetadataKey.h"
#include "core/model/mail/MailText.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/CodeLanguage.h"
#include "core/understanding/planning/PlannerWords.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Wants = QueryPlan::Wants;

constexpr std::string_view kSeparator = " · ";
constexpr double kAttachmentScore = 0.9;
constexpr double kEmailScore = 0.7;
constexpr double kScoreStep = 0.001;

// The message's date in the user's locale, medium style without a time; empty without one.
std::string dateText(const std::optional<Date>& date) {
  if (!date) return {};
  // ICU's formatters are not shared between threads: one per thread, made on first use.
  thread_local const std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
  if (!format) return {};
  icu::UnicodeString text;
  format->format(secondsSince1970(*date) * 1000, text);
  return text::toUtf8(text);
}

std::string joinedPresent(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += kSeparator;
    joined += part;
  }
  return joined;
}

std::string extensionOf(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  return text::lowercased(fileName.substr(dot + 1));
}

bool isWantedName(std::string_view fileName, Wants wants) {
  switch (wants) {
    case Wants::screenshot:
    case Wants::image:
      return MailAnswers::isImageName(fileName);
    case Wants::pdf:
      return extensionOf(fileName) == "pdf";
    default:
      return true;
  }
}

// The subject words of a plan without people: the keywords that are not the planner's own
// words nor a language's name, folded as subject words are, so "Café" finds "café".
std::optional<std::vector<std::string>> subjectWords(const QueryPlan& plan,
                                                     const SearchIntent& intent) {
  if (!plan.people.empty()) return std::vector<std::string>{};
  if (intent.keywords.empty()) return std::nullopt;
  const PlannerWords& planner = PlannerWords::shared();
  const std::array<const PlannerWords::WordSet*, 7> sets = {
      &planner.mail,       &planner.messages,  &planner.screenshot, &planner.image,
      &planner.attachment, &planner.codeNouns, &planner.usage};
  std::vector<std::string> words;
  for (const std::string& keyword : intent.keywords) {
    const std::string word = text::lowercased(keyword);
    const bool plannerWord = std::any_of(sets.begin(), sets.end(), [&](const auto* set) {
      return set->contains(word);
    });
    if (plannerWord || CodeLanguage::named(word)) continue;
    for (std::string& token : MailText::tokens(word)) words.push_back(std::move(token));
  }
  if (words.empty()) return std::nullopt;
  return words;
}

// One named part of a message, gathered for an answer.
struct Gathered {
  const MailMessage* message;
  MailAttachmentPart part;
  std::string name;  // mended
};

std::vector<Gathered> gatheredAttachments(const std::vector<MailMessage>& messages, Wants wants,
                                          MailParts& parts) {
  std::vector<Gathered> gathered;
  const std::size_t walked = std::min<std::size_t>(messages.size(), MailAnswers::kMessagesWalked);
  for (std::size_t i = 0; i < walked; ++i) {
    const std::optional<std::string> bytes = mailPartsBytes(messages[i]);
    if (!bytes) continue;
    std::vector<Gathered> ofMessage;
    for (MailAttachmentPart& part : parts.attachments(*bytes)) {
      std::string name = AttachmentName::mended(part.fileName);
      if (isWantedName(name, wants)) ofMessage.push_back({&messages[i], std::move(part), name});
    }
    std::stable_sort(ofMessage.begin(), ofMessage.end(), [](const Gathered& a, const Gathered& b) {
      return a.name < b.name;
    });
    std::move(ofMessage.begin(), ofMessage.end(), std::back_inserter(gathered));
    if (gathered.size() >= MailAnswers::kAttachmentsGathered) break;
  }
  const auto dateOf = [](const Gathered& item) { return item.message->date.value_or(Date{}); };
  std::stable_sort(gathered.begin(), gathered.end(), [&](const Gathered& a, const Gathered& b) {
    if (wants == Wants::screenshot) {
      const bool aShot = MailAnswers::looksLikeScreenshot(a.name);
      const bool bShot = MailAnswers::looksLikeScreenshot(b.name);
      if (aShot != bShot) return aShot;
    }
    return dateOf(a) > dateOf(b);
  });
  return gathered;
}

std::string countText(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// The first character upper-cased, the rest as it is ("mcKay" → "McKay").
std::string firstCapitalised(const std::string& word) {
  const std::u32string letters = text::codePoints(word);
  std::string capitalised;
  text::appendUtf8(capitalised, static_cast<char32_t>(u_toupper(static_cast<UChar32>(letters[0]))));
  return capitalised + text::utf8(std::u32string_view(letters).substr(1));
}

void relabel(SearchCandidate& candidate, const std::string& section) {
  candidate.metadata()[std::string(MetadataKey::section)] = section;
  candidate.metadata()[std::string(MetadataKey::why)] = std::string(ReasonTag::mailAttachment);
}

}  // namespace

bool MailAnswers::asksForAttachments(Wants wants) {
  return wants == Wants::screenshot || wants == Wants::image || wants == Wants::pdf ||
         wants == Wants::attachment;
}

bool MailAnswers::isImageName(std::string_view fileName) {
  static const std::array<std::string_view, 9> kImageExtensions = {
      "png", "jpg", "jpeg", "heic", "gif", "tiff", "tif", "webp", "bmp"};
  const std::string extension = extensionOf(fileName);
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) !=
         kImageExtensions.end();
}

bool MailAnswers::looksLikeScreenshot(std::string_view fileName) {
  const std::string name = text::lowercased(fileName);
  for (std::string_view mark : {"screenshot", "screen shot", "screen capture", "bildschirmfoto"}) {
    if (name.find(mark) != std::string::npos) return true;
  }
  return false;
}

std::string MailAnswers::label(const QueryPlan& plan) {
  if (plan.people.empty()) return "Mail";
  std::vector<std::string> names;
  for (const std::string& person : plan.people) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= person.size()) {
      const std::size_t space = std::min(person.find(' ', start), person.size());
      std::string piece = person.substr(start, space - start);
      if (!piece.empty()) pieces.push_back(firstCapitalised(piece));
      start = space + 1;
    }
    names.push_back(text::joined(pieces, " "));
  }
  return text::joined(names, ", ");
}

std::vector<SearchCandidate> MailAnswers::wantedFiles(const std::vector<SearchCandidate>& candidates,
                                                      Wants wants) {
  std::vector<SearchCandidate> kept;
  for (const SearchCandidate& candidate : candidates) {
    if (!candidate.path()) continue;
    if (isWantedName(candidate.path()->lastPathComponent(), wants)) kept.push_back(candidate);
  }
  return kept;
}

SearchCandidate MailAnswers::emailCandidate(const MailMessage& message, const QueryPlan& plan,
                                            int rank, const std::string& section,
                                            const fs::path& file) {
  // Without people in the plan the row still says who wrote the message.
  std::string who = message.from.empty() ? std::string() : "From " + message.from.front().display();
  if (!plan.people.empty()) {
    const auto matchesPlan = [&](const MailPerson& person) {
      return std::any_of(plan.people.begin(), plan.people.end(),
                         [&](const std::string& entry) { return person.matches(entry); });
    };
    if (std::any_of(message.from.begin(), message.from.end(), matchesPlan)) {
      who = "From " + message.from.front().display();
    } else if (auto to = std::find_if(message.to.begin(), message.to.end(), matchesPlan);
               to != message.to.end()) {
      who = "To " + to->display();
    } else {
      who = "To " + (message.to.empty() ? std::string() : message.to.front().display());
    }
  }
  SearchCandidate::Fields fields;
  fields.id = "mail::" + message.location();
  fields.type = SearchCandidateType::file;
  fields.title = message.subject.empty() ? "(no subject)" : message.subject;
  fields.subtitle = joinedPresent({who, dateText(message.date)});
  fields.path = Url::fromFilePath(file.string());
  fields.createdAt = message.date;
  fields.modifiedAt = message.date;
  fields.localScore = kEmailScore - kScoreStep * rank;
  fields.metadata = {{std::string(MetadataKey::section), section},
                     {std::string(MetadataKey::why), std::string(ReasonTag::mailMessage)},
                     {"isEmail", "true"},
                     {"sender", message.from.empty() ? std::string() : message.from.front().display()}};
  return SearchCandidate(std::move(fields));
}

SearchCandidate MailAnswers::attachmentCandidate(const fs::path& file, const MailMessage& message,
                                                 int rank, const std::string& section) {
  const std::string sender =
      message.from.empty() ? std::string("Unknown sender") : message.from.front().display();
  const std::string subject =
      message.subject.empty() ? std::string() : "\u201C" + message.subject + "\u201D";
  std::string subtitle = sender;
  for (const std::string& part : {subject, dateText(message.date)}) {
    if (!part.empty()) subtitle += std::string(kSeparator) + part;
  }
  SearchCandidate::Fields fields;
  fields.id = "mailatt::" + file.string();
  fields.type = SearchCandidateType::file;
  fields.title = file.filename().string();
  fields.subtitle = subtitle;
  fields.path = Url::fromFilePath(file.string());
  fields.createdAt = message.date;
  fields.modifiedAt = message.date;
  fields.localScore = kAttachmentScore - kScoreStep * rank;
  fields.metadata = {{std::string(MetadataKey::section), section},
                     {std::string(MetadataKey::why), std::string(ReasonTag::mailAttachment)},
                     {"sender", sender},
                     {"subject", message.subject}};
  return SearchCandidate(std::move(fields));
}

std::optional<MailAnswer> MailAnswers::compose(const QueryPlan& plan, const SearchIntent& intent,
                                               const MailIndex& index,
                                               const std::vector<SearchCandidate>& savedFiles,
                                               MailParts& parts, const MailRowFiles& files) {
  const std::optional<std::vector<std::string>> words = subjectWords(plan, intent);
  if (!words) return std::nullopt;
  const std::vector<MailMessage> messages =
      index.messages(plan.people, intent.timeRange, *words);
  const std::string peopleLabel = label(plan);
  MailAnswer answer;
  const bool withFiles = asksForAttachments(plan.wants);
  std::size_t attachmentRows = 0;
  if (withFiles) {
    const std::string section =
        std::string(plan.wants == Wants::screenshot ? "Screenshots" : "Attachments") +
        std::string(kSeparator) + peopleLabel;
    std::vector<std::string> shownNames;
    for (const Gathered& item : gatheredAttachments(messages, plan.wants, parts)) {
      if (attachmentRows == kAttachmentRows) break;
      const std::optional<fs::path> written = files.attachment(*item.message, item.part);
      if (!written) continue;
      answer.candidates.push_back(attachmentCandidate(*written, *item.message,
                                                      static_cast<int>(attachmentRows), section));
      shownNames.push_back(written->filename().string());
      ++attachmentRows;
    }
    for (SearchCandidate& saved : wantedFiles(savedFiles, plan.wants)) {
      if (std::find(shownNames.begin(), shownNames.end(), saved.title()) != shownNames.end()) {
        continue;
      }
      relabel(saved, section);
      answer.candidates.push_back(std::move(saved));
    }
  }
  const std::size_t emailLimit = withFiles ? kEmailRowsBesideFiles : kEmailRows;
  const std::string emailSection = "Emails" + std::string(kSeparator) + peopleLabel;
  for (std::size_t i = 0; i < std::min(emailLimit, messages.size()); ++i) {
    const MailMessage& message = messages[i];
    fs::path file = message.path;
    if (message.mboxOffset) {
      if (auto copy = files.message(message)) file = *copy;
    }
    answer.candidates.push_back(
        emailCandidate(message, plan, static_cast<int>(i), emailSection, file));
  }
  if (answer.candidates.empty()) return std::nullopt;
  answer.summary = countText(messages.size(), "email") + std::string(kSeparator) + peopleLabel;
  if (withFiles) {
    answer.summary += attachmentRows == 0
                          ? std::string(" · no matching attachments")
                          : std::string(kSeparator) + countText(attachmentRows, "file");
  }
  return answer;
}

}  // namespace mivora
