#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "core/store/ProvenanceService.h"
#include "platform/ExtendedAttributes.h"
#include "platform/fake/FakeExtendedAttributes.h"
#include "platform/linux/XattrExtendedAttributes.h"
#include "store/IndexerTestSupport.h"

namespace mivora {
namespace {

using Domain = ProvenanceService::Domain;
using MailOrigin = ProvenanceService::MailOrigin;
namespace fs = std::filesystem;

// A reader over attributes of no file, for what needs none.
const ProvenanceService& service() {
  static const ProvenanceService reader(
      {.attributes = std::make_shared<FakeExtendedAttributes>(), .frontmost = nullptr});
  return reader;
}

TEST(ProvenanceService, domainKeepsTheRegistrableLabelsAndNamesTheService) {
  struct Case {
    const char* url;
    std::optional<Domain> domain;
  };
  const Case cases[] = {
      {"https://www.github.com/o/r", Domain{"github.com", "GitHub"}},
      {"https://news.bbc.co.uk/story", Domain{"bbc.co.uk", "Bbc"}},
      {"https://api.stripe.com/v1", Domain{"stripe.com", "Stripe"}},
      {"https://files.example.org/a.zip", Domain{"example.org", "Example"}},
      {"http://nas:8080/share", Domain{"nas", "Nas"}},
      {"https://docs.google.com/document/d/1", Domain{"google.com", "Google Docs"}},
      {"https://drive.google.com/file/d/2", Domain{"google.com", "Google Drive"}},
      {"https://mail.google.com/mail/u/0", Domain{"google.com", "Gmail"}},
      {"file:///home/me/a.pdf", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(service().extractDomain(c.url), c.domain) << c.url;
}

TEST(ProvenanceService, mailOriginFindsTheSenderOfAnAttachment) {
  struct Case {
    const char* name;
    std::vector<std::string> whereFroms;
    MailOrigin origin;
  };
  const Case cases[] = {
      {"sender line, subject and message link",
       {"Dana Reyes <dana@example.com>", "Quarterly numbers", "message:%3Cid@example.com%3E"},
       {true, "Dana Reyes"}},
      {"bare address", {"  dana@example.com\t"}, {true, "dana@example.com"}},
      {"web addresses",
       {"https://example.com/a.pdf", "https://example.com/"},
       {false, std::nullopt}},
      {"nothing", {}, {false, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProvenanceService::mailOrigin(c.whereFroms), c.origin) << c.name;
}

class ProvenanceFromAttributes : public ::testing::Test {
 protected:
  const ProvenanceService& service() const { return service_; }

  const fs::path file_ = "/home/me/Downloads/report.pdf";
  std::shared_ptr<FakeExtendedAttributes> attributes_ = std::make_shared<FakeExtendedAttributes>();
  const ProvenanceService service_{{.attributes = attributes_, .frontmost = nullptr}};
};

TEST_F(ProvenanceFromAttributes, downloadGetsSourceReferrerDomainAndService) {
  attributes_->set(file_, ProvenanceService::kOriginAttribute, "https://gitlab.com/o/r/report.pdf");
  attributes_->set(file_, ProvenanceService::kReferrerAttribute, "https://gitlab.com/o/r");

  EXPECT_EQ(service().extractFileProvenance(file_),
            (FileProvenance{.sourceUrl = "https://gitlab.com/o/r/report.pdf",
                            .referrerUrl = "https://gitlab.com/o/r",
                            .domain = "gitlab.com",
                            .friendlyName = "GitLab"}));
}

TEST_F(ProvenanceFromAttributes, sourceWithoutHostFallsBackToTheReferrersDomain) {
  attributes_->set(file_, ProvenanceService::kOriginAttribute, "blob:null/1234");
  attributes_->set(file_, ProvenanceService::kReferrerAttribute, "https://www.figma.com/file/x");

  const FileProvenance provenance = service().extractFileProvenance(file_);

  EXPECT_EQ(provenance.domain, "figma.com");
  EXPECT_EQ(provenance.friendlyName, "Figma");
}

TEST_F(ProvenanceFromAttributes, mailAttachmentNamesMailAndTheSenderButNoDomain) {
  attributes_->set(file_, ProvenanceService::kOriginAttribute, "message:%3Cid@example.com%3E");
  attributes_->set(file_, ProvenanceService::kReferrerAttribute, "Dana Reyes <dana@example.com>");

  EXPECT_EQ(service().extractFileProvenance(file_),
            (FileProvenance{.sourceUrl = "message:%3Cid@example.com%3E",
                            .referrerUrl = "Dana Reyes <dana@example.com>",
                            .originApp = "Mail",
                            .sender = "Dana Reyes"}));
}

TEST_F(ProvenanceFromAttributes, fileWithoutAttributesHasNoProvenance) {
  EXPECT_EQ(service().extractFileProvenance(file_), FileProvenance{});
}

TEST(ProvenanceService, linuxAttributesAreReadFromTheFile) {
  const fs::path file = indexertest::freshVisibleFolder() / "download.zip";
  indexertest::writeFile(file, "zip");
  const std::string url = "https://example.com/download.zip";
  if (setxattr(file.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no user attributes";

  EXPECT_EQ(XattrExtendedAttributes().value(file, ProvenanceService::kOriginAttribute), url);
  EXPECT_EQ(XattrExtendedAttributes().value(file, ProvenanceService::kReferrerAttribute),
            std::nullopt);
}

TEST(ProvenanceService, frontmostApplicationIsUnknownWithoutAReader) {
  EXPECT_EQ(service().getFrontmostAppContext(), FrontmostApp::Context{});
}

TEST(FileProvenanceJson, writesTheKeysInOrderLeavesOutAbsentOnesAndReadsThemBack) {
  const FileProvenance download{.sourceUrl = "https://github.com/a/b/archive.zip",
                                .referrerUrl = "https://github.com/a/b",
                                .domain = "github.com",
                                .friendlyName = "GitHub"};
  const FileProvenance attachment{.originApp = "Mail", .sender = "Ana Lima"};

  EXPECT_EQ(download.toJson(),
            R"({"sourceUrl":"https://github.com/a/b/archive.zip","referrerUrl":"https://github.com/a/b",)"
            R"("domain":"github.com","friendlyName":"GitHub"})");
  EXPECT_EQ(attachment.toJson(), R"({"originApp":"Mail","sender":"Ana Lima"})");
  EXPECT_EQ(FileProvenance{}.toJson(), "{}");
  for (const FileProvenance& provenance : {download, attachment, FileProvenance{}}) {
    EXPECT_EQ(FileProvenance::fromJson(provenance.toJson()), provenance);
  }
}

TEST(FileProvenanceJson, readsKnownKeysInAnyOrderAndRefusesWhatIsNoRecord) {
  EXPECT_EQ(FileProvenance::fromJson(R"({"sender":"Bo","colour":"red","domain":"x.org"})"),
            (FileProvenance{.domain = "x.org", .sender = "Bo"}));
  for (const char* bad : {"", "[]", "\"text\"", "{\"domain\": 4}", "{\"sender\": null}", "{"}) {
    EXPECT_EQ(FileProvenance::fromJson(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace mivora
