#include <gtest/gtest.h>
#include <zip.h>

#include <functional>

#include "core/store/CodeChunker.h"
#include "core/store/FileIndexer.h"
#include "platform/DocumentText.h"
#include "platform/TextRecognition.h"
#include "platform/linux/documents/DocxText.h"
#include "platform/linux/documents/RtfText.h"
#include "store/IndexerTestSupport.h"

namespace mivora {
namespace {

using indexertest::copyFixture;
using indexertest::fixture;
using indexertest::makeFifo;
using indexertest::writeFile;
namespace fs = std::filesystem;

constexpr std::size_t kCap = FileIndexer::kDocumentCharacterCap;

bool contains(const std::optional<std::string>& text, std::string_view part) {
  return text && text->find(part) != std::string::npos;
}

TEST(TextExtraction, pdfContributesOnlyItsFirstFivePagesLowerCased) {
  const std::optional<std::string> text =
      FileIndexer::extractPDFText(*platformDefault<DocumentText>(), fixture("REPORT.PDF"), kCap,
                                  FileIndexer::kPdfPages)
          .text;

  EXPECT_TRUE(contains(text, "quarterly report pagemarker01"));
  EXPECT_TRUE(contains(text, "pagemarker05"));
  EXPECT_FALSE(contains(text, "pagemarker06"));
  EXPECT_EQ(FileIndexer::extractPDFText(*platformDefault<DocumentText>(), fixture("REPORT.PDF"),
                                        /*characterCap=*/9, 5)
                .text,
            "quarterly");
}

TEST(TextExtraction, wordDocumentJoinsRunsAndEndsParagraphsWithLineFeeds) {
  EXPECT_EQ(DocumentText::shared()->richText(fixture("kickoff.docx")).text,
            "Project Kickoff\nOwner:\tDana\nSecond line\nCell text\n");
  EXPECT_EQ(FileIndexer::extractRichText(*platformDefault<DocumentText>(), fixture("kickoff.docx"),
                                         kCap)
                .text,
            "project kickoff\nowner:\tdana\nsecond line\ncell text\n");
}

TEST(TextExtraction, wordDocumentInflatingPastTheCapIsReadOnlyToTheCap) {
  const std::optional<std::string> raw =
      DocumentText::shared()->richText(fixture("bomb.docx")).text;

  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->starts_with("Opening words\n"));
  EXPECT_LT(raw->size(), DocxText::kMaxDocumentXmlBytes);
}

// A Word archive holding the document XML, deflated as Word does.
void writeDocx(const fs::path& path, const std::string& documentXml) {
  fs::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* part = zip_source_buffer(archive, documentXml.data(), documentXml.size(), 0);
  ASSERT_GE(zip_file_add(archive, "word/document.xml", part, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

TEST(TextExtraction, wordDocumentNestedAsDeepAsItLikesIsReadWithoutExhaustingTheStack) {
  constexpr int kLevels = 300'000;  // a few hundred bytes deflated
  std::string xml = R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Before</w:t></w:r></w:p>)";
  for (int level = 0; level < kLevels; ++level) xml += "<w:sdt>";
  xml += "<w:p><w:r><w:t>Deep</w:t><w:tab/><w:t>inside</w:t></w:r></w:p>";
  for (int level = 0; level < kLevels; ++level) xml += "</w:sdt>";
  xml += "<w:p><w:r><w:t>After</w:t></w:r></w:p></w:body></w:document>";
  const fs::path docx = indexertest::freshVisibleFolder() / "deep.docx";
  writeDocx(docx, xml);
  ASSERT_LT(fs::file_size(docx), 8'000u);

  // The crawl and the preview pane both read through this reader.
  EXPECT_EQ(DocumentText::shared()->richText(docx).text, "Before\nDeep\tinside\nAfter\n");
  EXPECT_EQ(FileIndexer::extractRichText(*platformDefault<DocumentText>(), docx, kCap).text,
            "before\ndeep\tinside\nafter\n");
}

TEST(TextExtraction, rtfDocumentGivesItsBodyTextOnly) {
  EXPECT_EQ(DocumentText::shared()->richText(fixture("memo.rtf")).text,
            "Café au lait\nNaïve € price\nsecond\tcolumn\nLast words\n");
}

TEST(TextExtraction, rtfReaderDecodesEscapesAndSkipsHiddenGroups) {
  struct Case {
    const char* name;
    const char* rtf;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"code page 1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", "Привет"},
      {"double-byte code page", R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b})", "日本"},
      {"\\uc2 skips two replacement bytes", R"({\rtf1\uc2\u8364\'80\'80 x})", "€ x"},
      {"\\uc0 skips nothing", R"({\rtf1\uc0\u8364 x})", "€x"},
      {"surrogate pair", R"({\rtf1\u-10179?\u-8704?})", "😀"},
      {"ignorable destination", R"({\rtf1{\*\unknown hidden}shown})", "shown"},
      {"escaped symbols", R"({\rtf1 a\{b\}c\\d\~e})", "a{b}c\\d\u00A0e"},
      {"binary data is skipped", "{\\rtf1 a\\bin3 }}}b}", "ab"},
      {"not RTF", "plain text", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfText::plainText(c.rtf), c.text) << c.name;
}

TEST(TextExtraction, textInPngAndHeicImagesIsRecognised) {
  FileIndexer::ImageTextReader images(platformDefault<TextRecognition>());

  for (const char* image : {"text.png", "text.heic"}) {
    EXPECT_TRUE(
        contains(FileIndexer::extractImageText(fixture(image), kCap, images), "quarterly invoice"))
        << image;
  }
}

TEST(TextExtraction, readLimitCutInsideACharacterDropsOnlyThatCharacter) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const std::string filler(FileIndexer::kTextReadBytes - 1, 'a');
  writeFile(folder / "cut.txt", filler + "€ and more");  // "€" is 3 bytes: the limit splits it
  writeFile(folder / "invalid.txt", filler + "\xFF" + " and more");

  EXPECT_EQ(FileIndexer::readText(folder / "cut.txt"), filler);
  EXPECT_EQ(FileIndexer::readText(folder / "invalid.txt"), std::nullopt);
}

TEST(TextExtraction, onlyAnUnfinishedCharacterAtACutIsForgiven) {
  struct Case {
    const char* name;
    std::string bytes;
    bool cut;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"cut inside a 3-byte character", "ab\xE2\x82", true, "ab"},
      {"cut inside a 4-byte character", "a\xF0\x9F\x98", true, "a"},
      {"the same bytes at the true end", "ab\xE2\x82", false, std::nullopt},
      {"invalid last byte at a cut", "ab\xFF", true, std::nullopt},
      {"broken sequence before the end", "a\xE2\x28\xA1", true, std::nullopt},
      {"surrogate lead at a cut", "a\xED\xA0", true, std::nullopt},
      {"whole text", "caf\xC3\xA9", true, "caf\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileIndexer::utf8Text(c.bytes, c.cut), c.text) << c.name;
}

TEST(TextExtraction, readersNeitherBlockOnFifosNorFollowLinks) {
  const fs::path folder = indexertest::freshVisibleFolder();
  copyFixture("memo.rtf", folder / "real/memo.rtf");
  writeFile(folder / "real/notes.txt", "notes");
  writeFile(folder / "real/main.py", "def f():\n    return 1\n");
  FileIndexer::ImageTextReader images(platformDefault<TextRecognition>());
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> reads;
  };
  const Case cases[] = {
      {"notes.txt", [](const fs::path& p) { return FileIndexer::readText(p).has_value(); }},
      {"REPORT.PDF",
       [](const fs::path& p) {
         return FileIndexer::extractPDFText(*platformDefault<DocumentText>(), p, kCap, 5)
             .text.has_value();
       }},
      {"memo.rtf",
       [](const fs::path& p) {
         return FileIndexer::extractRichText(*platformDefault<DocumentText>(), p, kCap)
             .text.has_value();
       }},
      {"text.png",
       [&images](const fs::path& p) {
         return FileIndexer::extractImageText(p, kCap, images).has_value();
       }},
      {"main.py", [](const fs::path& p) { return CodeChunker::chunks(p).has_value(); }},
  };
  for (const Case& c : cases) {
    makeFifo(folder / "fifo" / c.name);
    fs::create_directories(folder / "link");
    fs::create_symlink(
        fs::exists(folder / "real" / c.name) ? folder / "real" / c.name : fixture(c.name),
        folder / "link" / c.name);

    EXPECT_FALSE(c.reads(folder / "fifo" / c.name)) << c.name << " as a FIFO";
    EXPECT_FALSE(c.reads(folder / "link" / c.name)) << c.name << " behind a symbolic link";
  }
}

}  // namespace
}  // namespace mivora
