/*
 * Runs real programs through execute_process and checks how a command line is split, what exit
 * value comes back and what the child inherits. A small shell script writes the arguments it
 * received to a file, which is then compared. The same awkward names go through both escaping
 * functions, one meant for execute_process and one for a real shell.
 */
#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "core/arch/platform.h"
#include "core/base/file.h"
#include "core/base/text.h"
#include "core/value/any.h"
#include "tests/support/files.h"
#include "tests/support/values.h"

namespace {

/// The arguments that a program receives for `arguments`, each in angle brackets.
std::string received(const std::string& arguments) {
  const TempDir dir;
  // The output goes to a file named after the script because execute_process offers no
  // redirection: a ">" in its line is just another argument.
  const std::string script = dir.write("print.sh", R"(for a; do printf '<%s>' "$a"; done > "$0.out")");
  EXPECT_EQ(execute_process("sh " + OvText::cliEscape(script).utf8() + ' ' + arguments), 0);
  return readFile(script + ".out");
}

// The name ending in a backslash is there because a closing quote put straight after it would be
// taken as escaped.
const std::string kAwkwardNames[] = {
    "", "a b", R"(x" --delete "y)", R"(dir\)", R"(a\\"b\c)", "$(reboot); `id` | * > 'z' ~ #", "line\nfeed\ttab"};

TEST(ExecuteProcess, SplitsArgumentsWithoutAShell) {
  // Backslashes are special only in front of a double quote: two before it give one and let the
  // quote act, three give one and a literal quote. Elsewhere both stay, as in a\\b.
  const struct {
    const char *line, *arguments;
  } cases[] = {
      {" a \t b  ", "<a><b>"},
      {R"("a b" "" c)", "<a b><><c>"},
      {R"("/my dir/""clip".txt)", "</my dir/clip.txt>"},
      {R"(a\"b a\\"b c" a\\\"b)", R"(<a"b><a\b c><a\"b>)"},
      {R"(a\\b c\ d)", R"(<a\\b><c\><d>)"},
      {"'a b' $HOME ; | > *", "<'a><b'><$HOME><;><|><>><*>"},
      {R"("never closed)", "<never closed>"},
  };
  for (auto [line, arguments] : cases) EXPECT_EQ(received(line), arguments) << line;
}

TEST(ExecuteProcess, GetsAnEscapedNameBackAsOneArgument) {
  for (const std::string& name : kAwkwardNames) {
    // The extra word shows that the escaped name ends where it should; an unclosed quote would
    // swallow it.
    EXPECT_EQ(received(OvText::cliEscape(name).utf8() + " next"), '<' + name + "><next>");
  }
}

TEST(ExecuteProcess, ReportsHowTheProgramEnded) {
  EXPECT_EQ(execute_process(u"sh -c \"exit 200\""), 200);
  // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(execute_process("sh -c \"kill -KILL $$\""), 128 + SIGKILL);
  for (const Any& command : {Any(""), Any(" \t"), Any("\"\""), Any("/no/such/program"), Any("/"), Any(7)}) {
    EXPECT_EQ(execute_process(command), -1) << command.utf8();
  }
}

TEST(ExecuteProcess, PassesOnNeitherDescriptorsNorBlockedSignals) {
  // A descriptor from dup stays open across exec, so the child would have it unless it is closed
  // on the way.
  const int descriptor = dup(STDERR_FILENO);
  EXPECT_EQ(execute_process("test -e /proc/self/fd/" + std::to_string(descriptor)), 1);
  close(descriptor);

  sigset_t blocked, previous;
  sigfillset(&blocked);
  // A child inherits the signal mask, so everything is blocked first and the child must still find
  // its mask all zeros.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  EXPECT_EQ(execute_process(R"(grep -q "^SigBlk:\s0*$" /proc/self/status)"), 0);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TEST(ShellEscape, KeepsANameOneWordForARealShell) {
  const TempDir dir;
  for (const std::string& name : kAwkwardNames) {
    // The line is stored in a script so that a shell, not execute_process, parses the escaped
    // name.
    const std::string command = "printf '<%s>' " + OvFile::shellEscape(name).utf8() + " > \"$0.out\"";
    const std::string script = dir.write("print.sh", command);
    ASSERT_EQ(execute_process("sh " + OvText::cliEscape(script).utf8()), 0);
    EXPECT_EQ(readFile(script + ".out"), '<' + name + '>');
  }
  EXPECT_EQ(OvFile::shellEscape(u"{a,b}[c]?!\u0124"), Any(u"\\{a,b\\}\\[c\\]\\?\\!\u0124"));
  EXPECT_FALSE(OvFile::shellEscape(5).isValid());
}

}  // namespace
