/*
 * Runs a command line without a shell and waits for it to end, so wildcards, pipes and variables
 * are not interpreted. The line is split by quotes and backslashes as on Windows, the program is
 * spawned with the resulting arguments, and its end is turned into one number.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arch/platform.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/status.h"
#include "core/value/any.h"

namespace {

constexpr int kKilledBySignal = 128;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// Takes the argument that `line` begins with off it.
std::string takeArgument(std::string_view& line) {
  std::string argument;
  bool quoted = false;
  size_t backslashes = 0;  // How many end the argument so far.
  // A blank ends the argument only outside quotes, and stays in `line` for the caller to skip. A
  // quote that is never closed runs to the end of the line.
  for (; !line.empty() && (quoted || !isBlank(line.front())); line.remove_prefix(1)) {
    const char c = line.front();
    // Before a quote, each pair of backslashes becomes one, and an odd one left over makes the
    // quote literal. Three and a quote: two are removed, leaving one and the quote. Two and a
    // quote: one is removed, and the quote switches quoting. Elsewhere backslashes stay as they
    // are.
    if (c == '"') argument.resize(argument.size() - (backslashes + 1) / 2);
    if (c == '"' && backslashes % 2 == 0) {
      quoted = !quoted;
    } else {
      argument += c;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return argument;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  while (!line.empty()) {
    if (isBlank(line.front())) {
      line.remove_prefix(1);
    } else {
      // Takes at least one character, so the loop ends. An empty pair of quotes gives an empty
      // argument.
      arguments.push_back(takeArgument(line));
    }
  }
  return arguments;
}

/// The child gets the three standard streams and none of the host's other descriptors or blocked signals.
std::optional<pid_t> startProcess(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  // The pointers lead into `arguments`, which must stay unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  const ScopeExit destroyActions([&] { posix_spawn_file_actions_destroy(&actions); });
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return std::nullopt;
  const ScopeExit destroyAttributes([&] { posix_spawnattr_destroy(&attributes); });

  sigset_t noSignals;
  sigemptyset(&noSignals);
  pid_t child;
  // The signal mask takes effect only with its flag set. A program name without a slash is
  // searched for in PATH.
  const bool started = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                       posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
                       posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) == 0 &&
                       posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) == 0;
  if (!started) return std::nullopt;
  return child;
}

int waitForExit(pid_t child) {
  int status;
  while (waitpid(child, &status, 0) < 0) {
    // A signal handled by the host may interrupt the wait; giving up then would leave the child
    // uncollected.
    if (errno != EINTR) return OV_ERR_FAILED;
  }
  // As shells report it: a child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : kKilledBySignal + WTERMSIG(status);
}

}  // namespace

int execute_process(const Any& commandLine) {
  std::vector<std::string> arguments = splitCommandLine(commandLine.utf8());
  if (arguments.empty()) return OV_ERR_FAILED;
  const std::optional<pid_t> child = startProcess(std::move(arguments));
  return child ? waitForExit(*child) : OV_ERR_FAILED;
}
