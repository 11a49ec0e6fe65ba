#pragma once

// What the document targets check of the program's side of its document reader (the helper
// program that reads documents in a process of its own): whatever an input does to the helper,
// the call comes back, and when the helper failed on it the next document is read by a helper
// started afresh. The targets read through readers of their own, as the program's but with
// one second of processor time per document: an input that sends poppler into endless
// recursion otherwise costs the sanitized helper many seconds before its stack runs out.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/store/FileIndexer.h"
#include "platform/DocumentText.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"

namespace mivora::fuzz {

// A one-page PDF whose text is "ordinary lighthouse ledger".
inline const std::filesystem::path& ordinaryPdf() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path made = scratchRoot() / "ordinary" / "ordinary.pdf";
    const std::string content = "BT /F1 12 Tf 72 720 Td (ordinary lighthouse ledger) Tj ET";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
        ">> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
            "\nendstream"};
    std::string pdf = "%PDF-1.4\n";
    std::string table;
    for (std::size_t index = 0; index < std::size(objects); ++index) {
      const std::string offset = std::to_string(pdf.size());
      table += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
      pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::string start = std::to_string(pdf.size());
    pdf += "xref\n0 6\n0000000000 65535 f \n" + table + "trailer\n<< /Size 6 /Root 1 0 R >>\n" +
           "startxref\n" + start + "\n%%EOF\n";
    writeFile(made, pdf);
    return made;
  }();
  return file;
}

// The documents as the program reads them, through the helper beside the target.
inline DocumentText& documents() {
  static DocumentReaders readers([] {
    DocumentReaders::Options options{.program = DocumentReaders::installedProgram(),
                                     .launcher = WorkerLauncher::shared()};
    options.limits.textProcessorTime = std::chrono::seconds(1);
    return options;
  }());
  static HelperDocumentText text(readers);
  return text;
}

// After a document the reader failed on, the next one is read again.
inline void checkReaderRecovers(const FileIndexer::DocumentExtraction& extraction) {
  if (!extraction.readerFailed) return;
  const auto next = FileIndexer::extractPDFText(documents(), ordinaryPdf(),
                                                FileIndexer::kDocumentCharacterCap,
                                                FileIndexer::kPdfPages);
  if (!next.text || next.text->find("lighthouse") == std::string::npos) std::abort();
}

}  // namespace mivora::fuzz
