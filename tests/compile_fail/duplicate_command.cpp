// A family that defines a name another family defines too: joining them must stop the build.
// Built with COMMAND_NAME naming a command of the audio family (fails) or a free one (builds).
#include "commands/audio.h"
#include "shell/command.h"

namespace tirvane_lib {
namespace {

constexpr std::array kOtherCommands{
    shell::Command{COMMAND_NAME, shell::Mode::Inline,
                   [](shell::Request& r) { return shell::call(r, [] {}); }},
};

constexpr shell::CommandTable kCommands(shell::join(commands::kAudioCommands, kOtherCommands));
static_assert(kCommands.find(COMMAND_NAME) != nullptr);
static_assert(kCommands.find("get_audio_info") != nullptr);

}  // namespace
}  // namespace tirvane_lib
