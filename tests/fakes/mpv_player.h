/*
 * Writes a tagged WAV file and runs mpv on it as a child process. A test first asks installed(),
 * then writes the tone, then constructs the player with that file; the destructor ends the child.
 * The object owns the process, which is why it can't be copied.
 */
#pragma once
// A real player from Debian: mpv with its MPRIS script, playing a 20 s tone written here (titled
// in its INFO chunk), on the session bus at a given address, without sound output.
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/child_process.h"

extern char** environ;

namespace tirvane_lib::fakes {

class MpvPlayer {
 public:
  static constexpr const char* kScript = "/usr/lib/mpv-mpris/mpris.so";

  static bool installed() {
    gchar* mpv = g_find_program_in_path("mpv");
    // The search returns an allocated string or null, and g_free accepts both.
    const bool found = mpv && std::filesystem::exists(kScript);
    g_free(mpv);
    return found;
  }

  // 8 kHz mono: "Test Tone" by "Tirvane Band" on "Sine Album".
  static void write_tone(const std::filesystem::path& file) {
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
    const auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
    const auto chunk = [&](const char* id, std::string body) {
      // The size is taken before padding, as RIFF wants: "Sine Album" with its NUL is 11 bytes, so
      // the chunk says 11 but fills 12.
      const auto size = static_cast<std::uint32_t>(body.size());
      if (body.size() % 2) body += '\0';
      return std::string(id, 4) + u32(size) + body;
    };
    const auto text = [](const char* s) { return std::string(s, std::strlen(s) + 1); };
    std::string samples;
    for (int i = 0; i < 8000 * 20; ++i) {
      // A 440 Hz sine at 8000 samples a second, peaking at 3000 of 32767. The 160000 samples take
      // 320000 bytes.
      const double wave = 3000 * std::sin(i * 2 * M_PI * 440 / 8000);
      samples += u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(wave))));
    }
    const std::string info = "INFO" + chunk("INAM", text("Test Tone")) +
                             chunk("IART", text("Tirvane Band")) +
                             chunk("IPRD", text("Sine Album"));
    // PCM, one channel, 8000 samples a second, 16000 bytes a second (8000 × 2), 2 bytes a frame,
    // 16 bits a sample.
    const std::string format = u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    const std::string body =
        "WAVE" + chunk("fmt ", format) + chunk("LIST", info) + chunk("data", samples);
    // The RIFF size counts from "WAVE" on, without the 8 bytes before it.
    std::ofstream(file, std::ios::binary)
        << "RIFF" << u32(static_cast<std::uint32_t>(body.size())) << body;
  }

  // Plays `file` in a loop; `bus_address` empty: the session bus of the environment.
  MpvPlayer(const std::filesystem::path& file, const std::string& bus_address) {
    const std::string script = std::string("--script=") + kScript;
    const std::string path = file.string();
    const char* argv[] = {"mpv",       "--no-config",     script.c_str(),   "--no-video",
                          "--ao=null", "--loop-file=inf", "--really-quiet", path.c_str(),
                          nullptr};
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      // Drops the inherited address, so that the child's environment doesn't hold two; 25 is the
      // length of the prefix with its equals sign.
      if (!bus_address.empty() && std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) == 0) continue;
      env_text.emplace_back(*e);
    }
    if (!bus_address.empty()) env_text.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address);
    std::vector<char*> envp;
    // Pointers are taken only once env_text is complete, because growing the vector could move the
    // strings.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "mpv", nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0)
      pid_ = -1;
  }
  ~MpvPlayer() {
    if (pid_ > 0) end_child(pid_);
  }
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  // True once the process was spawned; mpv may not have reached the bus yet.
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace tirvane_lib::fakes
