#pragma once
// Replacing a file in one piece: readers see the old content or the new, never a mix.
#include <filesystem>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib {

// Writes `bytes` to "<name>.tirvane-tmp" beside the target, flushes it to disk and renames it
// over the target. A symlinked target is followed, so the link stays and its file gets the new
// content. The file keeps its mode (0600 when it is new, as it may hold secrets).
// Errors: "Failed to write {tmp}: {why}", "Failed to replace {target}: {why}"; on any failure
// the temporary file is removed and the target is left as it was. A temporary file left by a
// killed write is replaced, never written into.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The document in the settings form: two-space indentation, members in the document's order,
// numbers read by strict_json::parse_document in their own text, "{}" and "[]" for empty
// containers, no line break at the end. Error: a string that is not UTF-8, and the like.
Result<std::string> settings_text(const Json& value);

// The same core for a private file through a temporary path of the caller's choosing: both
// created with mode 0600, never through a symlink; a target that is a symlink is replaced.
Result<void> write_private_file(const std::filesystem::path& tmp,
                                const std::filesystem::path& target, std::string_view bytes);

// settings_text, then write_file_atomically; "Failed to serialize settings: {}" when the value
// cannot be written.
Result<void> write_json_atomically(const std::filesystem::path& path, const Json& value);

// "{strerror} (os error N)".
std::string os_error_text(int error);

}  // namespace tirvane_lib
