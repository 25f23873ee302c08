/*
 * Follows a command from its JSON arguments to its one reply. decode_arg reads a single key, call
 * decodes all the arguments and runs the body, the table finds a command by name, and run executes
 * it inline or on a runtime and delivers the answer. The error texts are compared word for word,
 * so a change in wording shows up here. The tests of run use a fake app whose reply object is
 * shared with the test, which lets it look at the answer after the request has been moved away.
 */
#include "shell/command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/command_names.h"
#include "fakes/fake_app.h"
#include "shell/runtime.h"

namespace tirvane_lib::shell {
namespace {

using fakes::Answer;
using fakes::FakeApp;

// Decodes key "v" of command "cmd" and shows the value as JSON ("absent" for no optional).
using Decoder = Result<Json> (*)(const InvokeBody&);
// Turns each decoded type into JSON so that one table can hold cases for all of them. Its
// instances share the signature of Decoder and are stored as plain function pointers.
template <class T>
Result<Json> decoded(const InvokeBody& body) {
  auto value = decode_arg<T>("cmd", body, "v");
  if (!value) return fail(value.error());
  // An optional needs its own branch so that an empty one shows as "absent". A missing key and an
  // explicit null both end there.
  if constexpr (std::same_as<T, std::optional<std::string>>) {
    return *value ? Json(**value) : Json("absent");
  } else {
    return Json(*value);
  }
}

// The body is kept as text and parsed in the test, so that forms such as 10 and 10.0 reach the
// decoder as different kinds of number.
struct DecodeCase {
  Decoder decode;
  const char* body;  // JSON text
  Result<Json> expected;
};

// Adds the prefix shared by the decoding errors, so that the cases spell out only the reason.
std::unexpected<std::string> invalid(std::string why) {
  return fail("invalid args `v` for command `cmd`: " + why);
}
const auto kMissing = invalid("command cmd missing required key v");

// Values are not converted between kinds: 1 is no boolean and "5" no number. Integers are strict,
// so 10.0 is refused for u32 although it is whole, while f64 and f32 accept an integer. A number
// of the right kind but out of range is reported as an invalid value and not as an invalid type,
// as with 4294967296 for u32 or 1e300 for f32.
TEST(DecodeArg, TakesOnlyValuesOfTheDeclaredType) {
  const DecodeCase cases[] = {
      {decoded<bool>, R"({"v": true})", Json(true)},
      {decoded<bool>, R"({"v": 1})", invalid("invalid type: integer `1`, expected a boolean")},
      {decoded<bool>, R"({"v": "true"})",
       invalid(R"(invalid type: string "true", expected a boolean)")},
      {decoded<bool>, R"({})", kMissing},

      {decoded<std::string>, R"({"v": "hi"})", Json("hi")},
      {decoded<std::string>, R"({"v": 5})",
       invalid("invalid type: integer `5`, expected a string")},
      {decoded<std::string>, R"({"v": null})", invalid("invalid type: null, expected a string")},

      {decoded<std::optional<std::string>>, R"({})", Json("absent")},
      {decoded<std::optional<std::string>>, R"({"v": null})", Json("absent")},
      {decoded<std::optional<std::string>>, R"({"v": "1.2.0"})", Json("1.2.0")},
      {decoded<std::optional<std::string>>, R"({"v": 3})",
       invalid("invalid type: integer `3`, expected a string")},

      {decoded<std::vector<std::string>>, R"({"v": ["a", "b"]})", Json{"a", "b"}},
      {decoded<std::vector<std::string>>, R"({"v": []})", Json::array()},
      {decoded<std::vector<std::string>>, R"({"v": ["a", 1]})",
       invalid("invalid type: integer `1` at index 1, expected a string")},
      {decoded<std::vector<std::string>>, R"({"v": "a"})",
       invalid(R"(invalid type: string "a", expected an array of strings)")},

      {decoded<std::uint32_t>, R"({"v": 0})", Json(0u)},
      {decoded<std::uint32_t>, R"({"v": 4294967295})", Json(4294967295u)},
      {decoded<std::uint32_t>, R"({"v": 4294967296})",
       invalid("invalid value: integer `4294967296`, expected u32")},
      {decoded<std::uint32_t>, R"({"v": -1})",
       invalid("invalid value: integer `-1`, expected u32")},
      {decoded<std::uint32_t>, R"({"v": 1.5})",
       invalid("invalid type: floating point `1.5`, expected u32")},
      {decoded<std::uint32_t>, R"({"v": 10.0})",
       invalid("invalid type: floating point `10.0`, expected u32")},
      {decoded<std::uint32_t>, R"({"v": "5"})",
       invalid(R"(invalid type: string "5", expected u32)")},

      {decoded<std::uint64_t>, R"({"v": 18446744073709551615})", Json(18446744073709551615u)},
      {decoded<std::uint64_t>, R"({"v": -1})",
       invalid("invalid value: integer `-1`, expected u64")},
      {decoded<std::uint64_t>, R"({"v": 1.5})",
       invalid("invalid type: floating point `1.5`, expected u64")},

      {decoded<double>, R"({"v": 10})", Json(10.0)},
      {decoded<double>, R"({"v": -2.5})", Json(-2.5)},
      {decoded<double>, R"({"v": "1"})", invalid(R"(invalid type: string "1", expected f64)")},
      {decoded<double>, R"({"v": true})", invalid("invalid type: boolean `true`, expected f64")},

      {decoded<float>, R"({"v": 0.1})", Json(static_cast<double>(0.1f))},
      {decoded<float>, R"({"v": 3})", Json(3.0)},
      {decoded<float>, R"({"v": 1e300})",
       invalid("invalid value: floating point `1e+300`, expected f32")},
      {decoded<float>, R"({"v": [1]})", invalid("invalid type: array, expected f32")},

      {decoded<Json>, R"({})", Json()},
      {decoded<Json>, R"({"v": {"a": [1]}})", Json{{"a", {1}}}},

      // A body that is JSON but not an object holds no keys.
      {decoded<bool>, R"([true])", kMissing},
      {decoded<std::uint32_t>, R"(7)", kMissing},
      {decoded<std::string>, R"(null)", kMissing},
      {decoded<std::optional<std::string>>, R"("v")", Json("absent")},
  };
  for (const auto& c : cases) {
    const auto result = c.decode(Json::parse(c.body));
    SCOPED_TRACE(c.body);
    // This stops the test on a mismatch, because the lines below read the value or the error of
    // both results and need them to be of the same kind.
    ASSERT_EQ(result.has_value(), c.expected.has_value())
        << (result ? result->dump() : result.error());
    if (result) {
      // Compared as text, so that 10 and 10.0 differ.
      EXPECT_EQ(result->dump(), c.expected->dump());
    } else {
      EXPECT_EQ(result.error(), c.expected.error());
    }
  }
}

// The byte 0xFF cannot occur in UTF-8. The message must still be valid text, so the byte is
// replaced by U+FFFD, whose encoding is EF BF BD.
TEST(DecodeArg, NamesAStringThatIsNotUtf8WithoutThrowing) {
  EXPECT_EQ(decoded<bool>(Json{{"v", "a\xff"}}),
            invalid("invalid type: string \"a\xEF\xBF\xBD\", expected a boolean"));
}

TEST(DecodeArg, RefusesABytesBodyForEveryType) {
  const InvokeBody bytes = Bytes{1, 2, 3};
  // Even an optional and a raw Json, which accept a missing key, must fail here: a bytes payload
  // is an error and not an object without keys.
  const auto expected =
      invalid("command cmd expected a value for key v but the IPC call used a bytes payload");
  for (Decoder decode : {decoded<bool>, decoded<std::string>, decoded<std::optional<std::string>>,
                         decoded<std::vector<std::string>>, decoded<std::uint32_t>,
                         decoded<std::uint64_t>, decoded<float>, decoded<double>, decoded<Json>}) {
    EXPECT_EQ(decode(bytes), expected);
  }
}

Request request_with(std::string name, const char* body) {
  // The last two members stay null because call hands its result straight back to the test.
  return Request{std::move(name), Json::parse(body), "main", nullptr, nullptr};
}

// A sample command with four arguments. The descriptors at the end match the lambda's parameters
// by position, and runs counts how often the body was entered.
Result<Json> set_hit_rect(const Request& r, int& runs) {
  return call(
      r,
      [&](double x, double y, double w, double h) {
        // The comma counts the run first and then returns the four numbers as a list.
        return ++runs, Json{x, y, w, h};
      },
      arg<double>("x"), arg<double>("y"), arg<double>("w"), arg<double>("h"));
}

TEST(Call, DecodesInOrderAndRunsTheBodyOnlyWhenAllDecode) {
  struct Case {
    const char* body;
    Result<Json> expected;
  };
  // In the last case x and y are both of the wrong type and w and h are missing, yet only x is
  // reported: decoding stops at the first failure.
  const Case cases[] = {
      {R"({"x": 10, "y": 1.5, "w": 200, "h": 30})", Json{10.0, 1.5, 200.0, 30.0}},
      {R"({"x": 10, "y": 1.5, "w": 200})",
       fail("invalid args `h` for command `set_hit_rect`: command set_hit_rect missing required "
            "key h")},
      // The first bad argument is the one reported.
      {R"({"x": "left", "y": null})",
       fail(
           R"(invalid args `x` for command `set_hit_rect`: invalid type: string "left", expected f64)")},
  };
  for (const auto& c : cases) {
    int runs = 0;
    const auto result = set_hit_rect(request_with("set_hit_rect", c.body), runs);
    EXPECT_EQ(result.has_value() ? result->dump() : result.error(),
              c.expected.has_value() ? c.expected->dump() : c.expected.error());
    // After a failed decode the body must not have run at all, so a command cannot take effect
    // with half its arguments.
    EXPECT_EQ(runs, result.has_value() ? 1 : 0) << c.body;
  }
}

// The body may return nothing, a plain value or a Result. Nothing and an empty Result<void> both
// become JSON null, a value is converted to JSON, and an error from the body passes through
// without the "invalid args" prefix.
TEST(Call, TurnsWhatTheBodyReturnsIntoTheReply) {
  const auto r = request_with("set_update_tray", R"({"version": "2.0.0"})");
  // The descriptor holds no state of a request, so one serves all the calls below.
  const auto version = arg<std::optional<std::string>>("version");
  EXPECT_EQ(call(
                r, [](std::optional<std::string>) {}, version),
            Json());
  EXPECT_EQ(call(
                r, [](std::optional<std::string> v) { return *v; }, version),
            Json("2.0.0"));
  EXPECT_EQ(call(
                r, [](std::optional<std::string>) { return Result<void>(); }, version),
            Json());
  EXPECT_EQ(call(
                r, [](std::optional<std::string>) { return Result<int>(7); }, version),
            Json(7));
  EXPECT_EQ(
      call(
          r, [](std::optional<std::string>) -> Result<int> { return fail("no tray"); }, version),
      Result<Json>(fail("no tray")));

  // A failed decode gives an error even for a body that returns nothing, so it cannot be mistaken
  // for the null of success.
  const auto number = request_with("set_update_tray", R"({"version": 2})");
  EXPECT_EQ(call(
                number, [](std::optional<std::string>) {}, version),
            Result<Json>(fail("invalid args `version` for command `set_update_tray`: invalid "
                              "type: integer `2`, expected a string")));

  const auto resize = arg<std::uint32_t>("width");
  for (const char* body : {R"({"width": -1})", R"({"width": 1.5})"}) {
    EXPECT_FALSE(call(
        request_with("resize_window", body), [](std::uint32_t) {}, resize))
        << body;
  }
}

TEST(CommandTable, FindsEveryNameAndOnlyExactNames) {
  const auto& table = fakes::kNameTable;
  // Far longer than the names in the table, to show that a lookup copes with any length.
  const std::string very_long(200, 'a');
  for (std::string_view name : fakes::kCommandNames) {
    const Command* found = table.find(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name, name);
  }
  // Near misses: other letter case, a space before or after, one character too few or too many.
  // The name with an explicit length of 9 includes the NUL, so a comparison that stops at a NUL
  // would wrongly find quit_app.
  const std::string_view misses[] = {
      "Quit_app",
      "QUIT_APP",
      "quit_app ",
      " quit_app",
      "quit_ap",
      "quit_appx",
      std::string_view("quit_app\0", 9),
      "gcal_sync_",
      "get_clipboard_sequenc",
      "aaaaaaaaaaaaaaaaaaaaaaa",        // 23
      "aaaaaaaaaaaaaaaaaaaaaaaaa",      // 25
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaa",   // 28
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa",  // 29
      "set_usage_meter_hotkey_enabled_",
      "",
      very_long,
  };
  for (std::string_view name : misses) EXPECT_EQ(table.find(name), nullptr) << name;
}

Result<Json> echo(Request& r) { return std::get<Json>(r.body); }
// A thread id has no JSON form, so its hash stands for it. The tests compare this hash with that
// of their own thread.
Result<Json> thread_of(Request&) {
  return Json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}
Result<Json> throw_runtime_error(Request&) { throw std::runtime_error("boom"); }
// An int is not a std::exception and carries no text, so it takes the path that reports an unknown
// error.
Result<Json> throw_int(Request&) { throw 42; }

TEST(Run, InlineAnswersBeforeReturningOnTheCallingThread) {
  FakeApp fake;
  auto call = fake.request("x");
  run({"x", Mode::Inline, thread_of}, std::move(call.request));
  // The answer is read without waiting: in inline mode it must be there when run returns.
  ASSERT_TRUE(call.reply->answer());
  EXPECT_EQ(*call.reply->answer(),
            Answer::resolved(std::hash<std::thread::id>{}(std::this_thread::get_id())));
}

TEST(Run, TasksAnswerEveryOverlappingCallWithItsOwnResult) {
  // Declared before the fake that uses it, so it is destroyed after it.
  Runtime runtime(2, 2);
  FakeApp fake(runtime);
  std::vector<std::pair<Json, std::shared_ptr<fakes::FakeReply>>> calls;
  // All 100 calls are started before the first wait, odd ones as Task and even ones as Blocking.
  // Each body carries its own number, so an answer delivered to the wrong reply would show.
  for (int i = 0; i < 100; ++i) {
    auto call = fake.request("x", Json{{"i", i}});
    // The body is built a second time and the reply is kept here because the request is moved away
    // on the next line.
    calls.emplace_back(Json{{"i", i}}, call.reply);
    run({"x", i % 2 ? Mode::Task : Mode::Blocking, echo}, std::move(call.request));
  }
  for (auto& [body, reply] : calls) EXPECT_EQ(reply->wait(), Answer::resolved(body));
}

TEST(Run, TasksRunOffTheCallingThread) {
  FakeApp fake;
  // Taken before the loop, on the thread that calls run; both background modes must report a
  // different one.
  const auto here = std::hash<std::thread::id>{}(std::this_thread::get_id());
  for (Mode mode : {Mode::Task, Mode::Blocking}) {
    auto call = fake.request("x");
    run({"x", mode, thread_of}, std::move(call.request));
    const auto answer = call.reply->wait();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->payload, Json(here));
  }
}

TEST(Run, AThrowingBodyIsAnsweredAndReported) {
  struct Case {
    Mode mode;
    Arm arm;
    const char* text;
  };
  // The wording depends on the mode: an inline fault reads "command failed", while Task and
  // Blocking share "task failed".
  const Case cases[] = {
      {Mode::Inline, throw_runtime_error, "command failed: boom"},
      {Mode::Task, throw_runtime_error, "task failed: boom"},
      {Mode::Blocking, throw_runtime_error, "task failed: boom"},
      {Mode::Task, throw_int, "task failed: unknown error"},
  };
  FakeApp fake;
  for (const auto& c : cases) {
    auto call = fake.request("x");
    ::testing::internal::CaptureStderr();
    run({"x", c.mode, c.arm}, std::move(call.request));
    EXPECT_EQ(call.reply->wait(), Answer::rejected(c.text));
    // The capture ends as soon as the answer is in, so the PANIC line has to be written before the
    // reply is sent; in the other order this check could miss it.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("PANIC: "), std::string::npos);
  }
}

// A body that keeps the reply, as a timer does, and one that takes it and then throws.
std::shared_ptr<Reply> kept;
Result<Json> keep_reply(Request& r) {
  // Taking the reply passes the duty to answer to its holder, so the value returned afterwards is
  // dropped.
  kept = take_reply(r);
  return Json("ignored: the holder answers");
}
Result<Json> take_then_throw(Request& r) {
  kept = take_reply(r);
  throw std::runtime_error("after taking");
}

TEST(Run, ABodyThatTakesTheReplyAnswersItItself) {
  FakeApp fake;
  for (Mode mode : {Mode::Inline, Mode::Task}) {
    auto call = fake.request("x");
    run({"x", mode, keep_reply}, std::move(call.request));
    // Nothing may arrive within 100 ms, which shows that the returned value was not sent. In Task
    // mode this wait also gives the body time to store the reply that the next line uses.
    EXPECT_FALSE(call.reply->wait(std::chrono::milliseconds(100)));
    kept->resolve(Json("later"));
    EXPECT_EQ(call.reply->wait(), Answer::resolved("later"));
  }
  // A fault after the take is still answered once.
  auto call = fake.request("x");
  ::testing::internal::CaptureStderr();
  run({"x", Mode::Inline, take_then_throw}, std::move(call.request));
  (void)::testing::internal::GetCapturedStderr();
  // The body gave the reply away and then threw, so run itself must still be able to answer, or
  // the caller would wait for a holder that may never act.
  EXPECT_EQ(call.reply->answer(), Answer::rejected("command failed: after taking"));
  // The first answer stands: resolving the kept reply after the rejection changes nothing.
  kept->resolve(Json("too late"));
  EXPECT_EQ(call.reply->answer(), Answer::rejected("command failed: after taking"));
}

}  // namespace
}  // namespace tirvane_lib::shell
