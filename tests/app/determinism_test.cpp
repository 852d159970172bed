// One fixed session, played by the game itself in a process of its own, ends in the states pinned
// below, in every build and on every run: a cargo level driven through the physics by the
// player's keys, then a seeded stretch of random play that leaves the level and writes the
// progress store. Each state is hashed as app/state_hash.h says (objects, scenes, frame count,
// time, every store key and value, the physics' dynamic bodies), bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSession = R"(prefs int TotalCash 500
set LevelSelection.LevelNo 0
set Garage._index 0
physics on
scene GamePlaySecne
frames 1
key Up down
run 3
key Right down
run 1.2
key Right up
run 2
key Left down
run 0.8
key Left up
key Space down
run 1
key Space up
key Up up
key Down down
run 1.5
key Down up
hash
monkey 11 1
hash
)";

// The pinned hashes: after the drive, and after the random play.
//
// They change, and this test fails, when what the session plays changes: the scenes' data or
// the game's scripts; the engine's frame order, clocks or lifecycle; the physics (Bullet's
// version, the vehicle and world settings, how bodies join and leave the world); the player's
// input mapping; random play (the generator, its draws, the monkey's actions or their weights);
// what the hash covers; or the compiler, its flags or the platform, where they change floating
// point results (random play itself draws only whole numbers). On x86_64 the debug, asan and
// release builds, with GCC and with clang, agree bit for bit, so floats are hashed unrounded. A
// change that was not meant to alter play must leave these as they are. When it was meant,
// take the new values the failure prints, paste them here, and say in the commit what
// changed play.
// Last changed when the garages' turntables were turned to show each vehicle's front three
// quarters: the random play's menus hash the turntable's new pose.
constexpr std::array<const char*, 2> kPinned = {"6fe9453bed72af43", "e4560845aedad140"};

// The hashes a run of the game prints, in order, and its exit code.
std::pair<int, std::vector<std::string>> play(const fs::path& script) {
  std::vector<std::string> hashes;
  const std::string command = std::string(HAULAGE_BINARY) + " --headless --script " + script.string();
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return {-1, hashes};
  char line[512];
  constexpr std::string_view kPrefix = "state hash: ";
  while (std::fgets(line, sizeof line, out)) {
    std::string_view l(line);
    if (l.substr(0, kPrefix.size()) == kPrefix) hashes.emplace_back(l.substr(kPrefix.size(), 16));
  }
  return {::pclose(out), hashes};
}

TEST(Determinism, AFixedSessionEndsInThePinnedStates) {
  const fs::path script =
      fs::temp_directory_path() / ("haulage-session-" + std::to_string(::getpid()) + ".scenario");
  std::ofstream(script) << kSession;
  const auto [code, first] = play(script);
  const auto [again, second] = play(script);
  fs::remove(script);
  ASSERT_EQ(code, 0) << "the session's expectations failed";
  ASSERT_EQ(first.size(), kPinned.size());
  ASSERT_EQ(first, second) << "two runs of one build played differently: something depends on more than the "
                              "session (addresses, clocks, the order of a hashed container)";
  for (std::size_t i = 0; i < kPinned.size(); ++i)
    EXPECT_EQ(first[i], kPinned[i]) << "hash " << i << " of the session changed; see above for why it may";
}

}  // namespace
