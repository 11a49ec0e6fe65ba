#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// PDF documents made for tests and benchmarks, whose pages can inflate far beyond the file:
// a content stream of many megabytes of repeated text operators, deflated to kilobytes.
namespace mivora::pdftest {

// `unit` repeated until `decodedBytes`, deflated as FlateDecode writes it, without ever holding
// the decoded bytes.
inline std::string deflatedRepeats(std::string_view unit, std::size_t decodedBytes) {
  std::string block;
  while (block.size() < (1u << 20)) block += unit;
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  std::size_t left = decodedBytes;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t take = std::min(left, block.size());
    stream.next_in = reinterpret_cast<Bytef*>(block.data());
    stream.avail_in = static_cast<uInt>(take);
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// Text shown at the top of a page in Helvetica.
inline std::string textOperators(std::string_view text) {
  return "BT /F1 12 Tf 72 720 Td (" + std::string(text) + ") Tj ET\n";
}

// A document of pages and forms. Objects 1 and 2 are the catalog and the page tree, 3 the font.
class InflatingPdf {
 public:
  // A page drawing `content` as it is, able to draw the forms added so far by name (/X1, …).
  InflatingPdf& page(const std::string& content) { return addPage(stream(content, false)); }
  // A page whose content is `unit` repeated to `decodedBytes`, deflated.
  InflatingPdf& inflatingPage(std::string_view unit, std::size_t decodedBytes) {
    return addPage(stream(deflatedRepeats(unit, decodedBytes), true));
  }
  // A form drawing `content`, named /X<n> for the n-th form (from 1), able to draw the forms
  // added before it.
  InflatingPdf& form(const std::string& content) {
    std::string resources = xobjects();
    objects_.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
                       "<< /F1 3 0 R >> " + resources + ">> /Length " +
                       std::to_string(content.size()) + " >>\nstream\n" + content +
                       "\nendstream");
    forms_.push_back(static_cast<int>(objects_.size()) + kFirstObject - 1);
    return *this;
  }

  std::string bytes() const {
    std::string kids;
    for (const int page : pages_) kids += std::to_string(page) + " 0 R ";
    std::vector<std::string> all = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    all.insert(all.end(), objects_.begin(), objects_.end());
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < all.size(); ++index) {
      offsets.push_back(out.size());
      out += std::to_string(index + 1) + " 0 obj\n" + all[index] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(all.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
      std::string number = std::to_string(offset);
      out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(all.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  static constexpr int kFirstObject = 4;

  static std::string stream(const std::string& data, bool deflated) {
    return "<< /Length " + std::to_string(data.size()) +
           (deflated ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + data + "\nendstream";
  }

  std::string xobjects() const {
    if (forms_.empty()) return "";
    std::string names = "/XObject << ";
    for (std::size_t index = 0; index < forms_.size(); ++index) {
      names += "/X" + std::to_string(index + 1) + " " + std::to_string(forms_[index]) + " 0 R ";
    }
    return names + ">> ";
  }

  InflatingPdf& addPage(const std::string& contentStream) {
    objects_.push_back(contentStream);
    const int content = static_cast<int>(objects_.size()) + kFirstObject - 1;
    objects_.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                       "<< /F1 3 0 R >> " + xobjects() + ">> /Contents " +
                       std::to_string(content) + " 0 R >>");
    pages_.push_back(content + 1);
    return *this;
  }

  std::vector<std::string> objects_;  // from object 4 on
  std::vector<int> pages_;
  std::vector<int> forms_;
};

}  // namespace mivora::pdftest
