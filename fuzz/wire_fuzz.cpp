// Fuzzes the bridge buffer: arbitrary bytes go through the C entry exactly
// as the Rust bridge calls it. A buffer that decodes must encode back to the
// same bytes, and the entry's answer must be a well-formed record sequence:
// balanced groups, input trees and spans that name existing input tokens,
// identifiers named again only after they were sent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_common.h"
#include "lib.h"
#include "output_check.h"
#include "wire.h"

namespace {

using namespace quarvel;

class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t len) : data_(data), len_(len) {}
  bool at_end() const { return pos_ >= len_; }
  bool failed() const { return failed_; }
  uint8_t u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(data_[pos_ + k]) << (8 * k);
    pos_ += 4;
    return v;
  }
  void skip_text() {
    const uint32_t n = u32();
    if (need(n)) pos_ += n;
  }

 private:
  bool need(size_t n) {
    if (failed_ || n > len_ - pos_) failed_ = true;
    return !failed_;
  }
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  bool failed_ = false;
};

std::string span_problem(uint32_t raw, size_t input_size) {
  return check::span_ok(Span::from_raw(raw), input_size) ? "" : "span " + std::to_string(raw) + " out of range";
}

// Walks the output records of the entry.
std::string output_records(const uint8_t* data, size_t len, size_t input_size) {
  RecordReader r(data, len);
  size_t depth = 0;
  uint32_t idents = 0;  // Ident records so far
  std::string problem;
  while (!r.at_end() && problem.empty()) {
    const uint8_t kind = r.u8();
    switch (kind) {
      case 0:  // ident
      case 2:  // literal
        problem = span_problem(r.u32(), input_size);
        r.skip_text();
        idents += kind == 0;
        break;
      case 1:  // punct
        problem = span_problem(r.u32(), input_size);
        r.u8();
        if (r.u8() > 1) problem = "bad spacing";
        break;
      case 3:  // group open
        problem = span_problem(r.u32(), input_size);
        if (r.u8() > 3) problem = "bad delimiter";
        ++depth;
        break;
      case 4:  // group close
        if (depth == 0)
          problem = "group close without open";
        else
          --depth;
        break;
      case 5: {  // input tree
        const uint32_t index = r.u32();
        const uint32_t span = r.u32();
        if (index >= input_size)
          problem = "input tree " + std::to_string(index) + " out of range";
        else if (span != kKeepSpan)
          problem = span_problem(span, input_size);
        break;
      }
      case 6: {  // an earlier ident again
        problem = span_problem(r.u32(), input_size);
        const uint32_t n = r.u32();
        if (problem.empty() && n >= idents) problem = "ident " + std::to_string(n) + " named before it was sent";
        break;
      }
      default: problem = "unknown record kind " + std::to_string(kind);
    }
    if (r.failed()) problem = "truncated record";
  }
  if (problem.empty() && depth != 0) problem = std::to_string(depth) + " groups left open";
  return problem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TokenStream decoded;
  Optional<TokenStream> input;
  if (decode_input(data, size, decoded)) input = std::move(decoded);
  if (input) {
    const quarvel::Vector<uint8_t> again = encode_input(*input);
    if (again != quarvel::Vector<uint8_t>(data, data + size))
      fuzz::require("decoded buffer encodes differently", "wire");
    fuzz::require(check::tree_shape(*input), "decoded input");
  }

  uint8_t* out = nullptr;
  size_t out_len = 0;
  const int32_t status = quarvel_derive_error(data, size, &out, &out_len);
  if (!input) {
    if (status != QUARVEL_BAD_INPUT) fuzz::require("undecodable buffer not reported as bad input", "entry");
    if (out != nullptr) fuzz::require("output buffer handed over for bad input", "entry");
    return 0;
  }
  if (status != QUARVEL_OK) fuzz::require("entry failed on a decodable buffer: " + std::to_string(status), "entry");
  fuzz::require(output_records(out, out_len, input->size()), "output records");

  // The entry's bytes are the encoding of derive_error's answer, which must
  // itself be sound (its texts are whatever the buffer said, so not judged).
  const TokenStream answer = derive_error(*input);
  fuzz::require(check::derive_output(*input, answer, /*valid_texts=*/false), "derive output");
  const quarvel::Vector<uint8_t> expected = encode_output(answer, *input);
  if (expected != quarvel::Vector<uint8_t>(out, out + out_len))
    fuzz::require("entry output differs from encode_output", "entry");
  quarvel_free(out);
  return 0;
}
