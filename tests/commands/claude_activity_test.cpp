/*
 * Feeds hook bodies, written as JSON text, to activity_event and compares the event that comes
 * back, or its absence, with a table. hook builds a body for session "s", tool wraps it for
 * PreToolUse, and ev builds the expected event with the same default session. The other tests pin
 * the key order of to_json and the text helpers whose kind of cut and base name shows up in the
 * table's expected lines. The rows share no state, so their order does not matter.
 */
#include "commands/claude_activity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "util/text.h"

namespace {

using namespace tirvane_lib;
using commands::activity_event;
using commands::ClaudeActivityEvent;
using commands::to_json;

// An empty event means the body was understood but yields nothing to show. That differs from an
// unreadable body, which yields a "thinking" event with the line "Unknown".
struct HookCase {
  std::string body;
  std::optional<ClaudeActivityEvent> event;
};

// Sets is_done to false, so the rows for a finished turn spell out the whole struct instead. The
// session default has to match the one hook writes.
ClaudeActivityEvent ev(std::string state, std::string line, std::string detail = {},
                       std::string session = "s") {
  return {std::move(session), std::move(state), std::move(line), std::move(detail), false};
}

// The doubled braces are fmt escapes for single ones. rest is pasted straight after the event
// name, so it must start with a comma and hold valid JSON members.
std::string hook(std::string_view event, std::string_view rest = "") {
  return fmt::format(R"({{"session_id":"s","hook_event_name":"{}"{}}})", event, rest);
}
// input goes in as raw JSON, not as a string to be quoted, which lets a row pass null or an
// object.
std::string tool(std::string_view name, std::string_view input) {
  return hook("PreToolUse", fmt::format(R"(,"tool_name":"{}","tool_input":{})", name, input));
}

TEST(ActivityEvent, MapsHookPayloads) {
  // Sits exactly on the limit for a Bash line: 30 characters pass unchanged, while a30 plus "b" is
  // cut back to 30 and gains an ellipsis.
  const std::string a30(30, 'a');
  // Each letter takes two bytes in UTF-8, so 25 of them are 50 bytes. The expected cut after 24
  // letters shows that the limit counts characters, not bytes.
  std::string greek25;
  for (int i = 0; i < 25; ++i) greek25 += "\u03b1";
  std::string greek24;
  for (int i = 0; i < 24; ++i) greek24 += "\u03b1";
  // The limits differ by field: 30 characters for a Bash line, 32 for a permission detail, 28 for
  // a fetched address without a scheme. MultiEdit names the file when it finds one path and gives
  // a count otherwise, and paths inside the edits win over the one at the top. Event names are
  // case-sensitive, so "stop" falls through to the tool mapping.
  const std::vector<HookCase> cases = {
      {hook("Stop", R"(,"tool_name":"Read")"), ClaudeActivityEvent{"s", "done", "Done", "", true}},
      {hook("UserPromptSubmit"), ev("reasoning", "Reading your prompt")},
      {hook("PreCompact", R"(,"trigger":"manual")"), ev("compact", "Compacting on request")},
      {hook("PreCompact", R"(,"trigger":"auto")"), ev("compact", "Context is full")},
      {hook("PostCompact"), ev("thinking", "Context compacted")},
      {hook("PostToolUse"), ev("thinking", "")},
      {hook("SubagentStop"), ev("thinking", "Agent finished")},
      {hook("SubagentStart"), ev("agent", "agent agent")},
      {hook("SubagentStart", R"(,"agent_type":"code-reviewer")"),
       ev("agent", "code-reviewer agent")},
      {hook("PostToolUseFailure"), ev("error", "Tool failed")},
      {hook("Notification", R"(,"notification_type":"idle_prompt")"),
       ev("idle", "Waiting for your reply")},
      {hook("Notification", R"(,"notification_type":"agent_needs_input")"),
       ev("idle", "Waiting for your reply")},
      {hook("Notification", R"(,"notification_type":"permission_prompt")"),
       ev("permission", "Needs your approval")},
      {hook("Notification", R"(,"notification_type":"other")"), std::nullopt},
      {hook("Notification"), std::nullopt},
      {hook("PermissionRequest", R"(,"tool_name":"Write","tool_input":{"file_path":"/a/b.txt"})"),
       ev("permission", "Write needs permission", "b.txt")},
      {hook("PermissionRequest"), ev("permission", "Unknown needs permission", "Unknown")},
      {hook("PermissionRequest",
            R"(,"tool_name":"Bash","tool_input":{"command":")" + std::string(40, 'x') + "\"}"),
       ev("permission", "Bash needs permission", std::string(32, 'x') + "\u2026")},
      {tool("Read", R"({"file_path":"C:\\a\\b.txt"})"), ev("read", "Reading b.txt")},
      {tool("Read", R"({"file_path":"/a/b/"})"), ev("read", "Reading ")},
      {tool("Bash", "{\"command\":\"" + a30 + "b\"}"), ev("bash", "$ " + a30 + "\u2026")},
      {tool("Bash", "{\"command\":\"" + a30 + "\"}"), ev("bash", "$ " + a30)},
      {tool("Grep", "{\"pattern\":\"" + greek25 + "\"}"),
       ev("scan", "Searching \u00b7 " + greek24 + "\u2026")},
      {tool("WebFetch", R"({"url":"https://host/p"})"), ev("web", "Fetching host")},
      {tool("WebFetch", R"({"url":"a/bcdefghijklmnopqrstuvwxyz0123456789"})"),
       ev("web", "Fetching a/bcdefghijklmnopqrstuvwxyz0\u2026")},
      {tool("WebFetch", R"({"url":"https://"})"), ev("web", "Fetching ")},
      {tool("WebSearch", R"({"query":"q"})"), ev("web", "Searching web \u00b7 q")},
      {tool("MultiEdit", R"({"edits":[{"file_path":"/x/a.c"},{"file_path":"/x/b.c"}]})"),
       ev("write", "Editing 2 files")},
      {tool("MultiEdit", R"({"edits":[{"file_path":"/x/a.c"},7]})"), ev("write", "Editing a.c")},
      {tool("MultiEdit", "{}"), ev("write", "Editing 0 files")},
      // The client's own shape: one path at the top, edits without paths.
      {tool("MultiEdit", R"({"file_path":"/x/main.rs","edits":[{"old_string":"a","new_string":"b"}]})"),
       ev("write", "Editing main.rs")},
      {tool("MultiEdit", R"({"file_path":"/x/main.rs","edits":[{"file_path":"/x/a.c"},{"file_path":"/x/b.c"}]})"),
       ev("write", "Editing 2 files")},
      {tool("LS", R"({"path":"/x/y"})"), ev("scan", "Listing y")},
      {tool("Glob", R"({"pattern":"**/*.ts"})"), ev("scan", "Finding **/*.ts")},
      {tool("Task", R"({"description":"Find the bug"})"), ev("agent", "Find the bug")},
      {tool("Agent", "{}"), ev("agent", "Spawning agent")},
      {tool("TodoWrite", "null"), ev("write", "Updating tasks")},
      {tool("Mystery", "{}"), ev("thinking", "Mystery")},
      {hook("stop", R"(,"tool_name":"Edit","tool_input":{"file_path":"a/b.md"})"),
       ev("write", "Editing b.md")},
      // Unreadable bodies: every field absent.
      {"not json", ev("thinking", "Unknown", "", "")},
      {"{}", ev("thinking", "Unknown", "", "")},
      {"", ev("thinking", "Unknown", "", "")},
      {R"({"session_id":7,"hook_event_name":"Stop"})", ev("thinking", "Unknown", "", "")},
      {R"({"hook_event_name":"Stop","hook_event_name":"Stop"})", ev("thinking", "Unknown", "", "")},
      {R"({"hook_event_name":"Stop"} x)", ev("thinking", "Unknown", "", "")},
      // Null is absent, unknown keys are ignored.
      {R"({"session_id":null,"hook_event_name":"Stop","extra":[1]})",
       ClaudeActivityEvent{"", "done", "Done", "", true}},
  };
  for (const auto& c : cases) {
    const auto got = activity_event(c.body);
    // Compares optionals, so a missing event matches only a row that expects none.
    EXPECT_EQ(got, c.event) << c.body << "\n got " << (got ? to_json(*got).dump() : "none");
  }
}

// Compared as text, because the order of the keys is part of what is checked.
TEST(ActivityEvent, SerialisesInRecordOrder) {
  EXPECT_EQ(
      commands::to_json(ClaudeActivityEvent{"s", "done", "Done", "", true}).dump(),
      R"({"session_id":"s","grid_state":"done","context_line":"Done","detail_text":"","is_done":true})");
}

TEST(ActivityHelpers, TruncateAndBasename) {
  // The ellipsis comes on top of the limit: two characters are kept and a third is added. Text
  // exactly at the limit stays whole.
  EXPECT_EQ(util::truncate_chars("h\u00e9llo", 2), "h\u00e9\u2026");
  EXPECT_EQ(util::truncate_chars("abc", 3), "abc");
  // Both kinds of slash separate, and the last one of either kind decides.
  EXPECT_EQ(util::path_basename("a\\b/c"), "c");
  EXPECT_EQ(util::path_basename("plain"), "plain");
}

}  // namespace
