// The command line: every accepted form gives the kernel choice it names,
// every fault one line that names what is accepted.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin {
namespace {

// Puts a program name in front of the arguments, because the parser gets them in the shape of
// main's argc and argv; {"--hz", "50"} goes in as a count of 3. The vector is taken by value, so
// the insertion leaves a caller's case table as it was. No null pointer follows the last argument:
// the count alone marks the end.
TCommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quorin");
  return ParseCommandLine(int(args.size()), args.data());
}

TEST(CommandLine, AcceptedFormsGiveTheirChoice) {
  struct Case {
    std::vector<const char*> Args;
    uint16_t Mode;
    uint16_t Hz;
  };
  // The first row pins the defaults, real mode at 100 Hz. "0100" must be read as decimal 100, not
  // octal 64, and when an option is repeated the last value wins: 50 then 60 gives 60.
  const Case cases[] = {
      {{}, smReal, 100},
      {{"--mode", "pseudo"}, smPseudo, 100},
      {{"--mode=force"}, smForce, 100},
      {{"--mode", "real", "--hz", "20"}, smReal, 20},
      {{"--hz=1000", "--mode", "force"}, smForce, 1000},
      {{"--hz", "0100"}, smReal, 100},
      {{"--hz", "50", "--hz", "60", "--mode", "force", "--mode", "pseudo"}, smPseudo, 60},
      {{"--trace", "t.json", "--hz", "1000"}, smReal, 1000},
  };
  for (const Case& c : cases) {
    const TCommandLine line = Parse(c.Args);
    std::string shown;
    for (const char* a : c.Args) shown += std::string(a) + " ";
    // The error text is printed too, so a refused form shows the parser's reason.
    EXPECT_EQ(line.Action, TCommandAction::Run) << shown << line.Error;
    EXPECT_EQ(line.Kernel.Mode, c.Mode) << shown;
    EXPECT_EQ(line.Kernel.Hz, c.Hz) << shown;
  }
}

TEST(CommandLine, TraceTakesTheFileAsItStands) {
  EXPECT_EQ(Parse({}).TracePath, "");
  EXPECT_EQ(Parse({"--trace", "run.json"}).TracePath, "run.json");
  // Only the first equals sign separates name from value; the later one and the blank belong to
  // the path.
  EXPECT_EQ(Parse({"--trace=a b/=c.json"}).TracePath, "a b/=c.json");
}

TEST(CommandLine, HelpAndVersionEndTheReading) {
  EXPECT_EQ(Parse({"--help"}).Action, TCommandAction::Help);
  EXPECT_EQ(Parse({"-h"}).Action, TCommandAction::Help);
  EXPECT_EQ(Parse({"--version"}).Action, TCommandAction::Version);
  // Reading stops at --help, so the bad rate after it is never reported.
  EXPECT_EQ(Parse({"--mode", "force", "--help", "--hz", "nonsense"}).Action, TCommandAction::Help);
  // A fault before it is still a fault.
  EXPECT_EQ(Parse({"--hz", "5", "--help"}).Action, TCommandAction::Error);
  const std::string usage = UsageText();
  for (const char* word : {"--mode", "real", "pseudo", "force", "--hz", "20 to 1000", "--trace", "--help", "--version"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(CommandLine, FaultsAreOneLineNamingTheAcceptedValues) {
  struct Case {
    std::vector<const char*> Args;
    const char* Names;  // what the message must name
  };
  // 19 and 1001 sit just outside the range, and the twenty-digit number does not fit in 64 bits. A
  // sign, a leading blank or a trailing letter is refused as well.
  const Case cases[] = {
      {{"--mode", "fast"}, "real, pseudo or force"},
      {{"--mode", "Real"}, "real, pseudo or force"},
      {{"--mode="}, "real, pseudo or force"},
      {{"--mode"}, "real, pseudo or force"},
      {{"--hz", "19"}, "20 to 1000"},
      {{"--hz", "1001"}, "20 to 1000"},
      {{"--hz", "99999999999999999999"}, "20 to 1000"},
      {{"--hz", "-50"}, "20 to 1000"},
      {{"--hz", "+50"}, "20 to 1000"},
      {{"--hz", " 50"}, "20 to 1000"},
      {{"--hz", "50x"}, "20 to 1000"},
      {{"--hz", ""}, "20 to 1000"},
      {{"--hz"}, "20 to 1000"},
      {{"--speed", "3"}, "--mode real|pseudo|force, --hz 20..1000, --trace FILE, --help, --version"},
      {{"--trace"}, "the file to write the trace to"},
      {{"--trace="}, "the file to write the trace to"},
      {{"real"}, "--mode real|pseudo|force"},
      {{"-m"}, "--mode real|pseudo|force"},
  };
  for (const Case& c : cases) {
    const TCommandLine line = Parse(c.Args);
    std::string shown;
    // Brackets keep empty and blank arguments visible: "--hz" with an empty value prints as
    // [--hz][].
    for (const char* a : c.Args) shown += std::string("[") + a + "]";
    EXPECT_EQ(line.Action, TCommandAction::Error) << shown;
    EXPECT_EQ(line.Error.find('\n'), std::string::npos) << shown;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.Error.rfind("quorin: ", 0), 0u) << line.Error;
    EXPECT_NE(line.Error.find(c.Names), std::string::npos) << shown << " -> " << line.Error;
  }
}

}  // namespace
}  // namespace quorin
