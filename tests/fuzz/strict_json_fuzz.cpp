// The strict reader and the settings writer on any bytes: nothing crashes or throws, the record
// reader and the document reader agree on what is readable, and a document written back reads
// as the same document and the same values.
#include "check.h"
#include "util/atomic_file.h"
#include "util/strict_json.h"

using namespace tirvane_lib;
using tirvane_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tirvane_fuzz::text_of(data, size);
  const auto record = strict_json::parse(text);
  const auto document = strict_json::parse_document(text);
  expect(record.has_value() == document.has_value(), "both readers to agree");
  if (!document) {
    expect(record.error() == document.error(), "the same error from both readers");
    return 0;
  }
  const auto written = settings_text(*document);
  expect(written.has_value(), "a document read to be writable");
  const auto again = strict_json::parse_document(*written);
  expect(again && *again == *document, "the written document to read as itself");
  expect(settings_text(*again) == written, "writing to be stable");
  expect(strict_json::parse(*written) == record, "the same values as the text read");
  return 0;
}
