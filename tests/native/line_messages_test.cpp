/*
 * Feeds raw bytes to a LineReader and checks which messages TakeMessages hands on and which lines
 * it drops. Both outcomes are written into one list of strings, so their order relative to each
 * other is checked as well. A bad line costs only itself, and reading goes on with the next one.
 * The table uses a new reader for each case, while the last test keeps one reader over several
 * arrivals to show that an unfinished line is held.
 */
#include "engine-protocol/line_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Dropped;
using engine::LineReader;
using engine::Message;

// What TakeMessages made of some bytes, in order: "verb arg,arg" for a
// message, "too long" or "refused" for a dropped line.
std::vector<std::string> Taken(LineReader& reader, std::span<const engine::Verb> verbs) {
    std::vector<std::string> taken;
    engine::TakeMessages(
        reader, verbs,
        [&taken](Message&& message) {
            std::string text = message.verb;
            for (std::size_t i = 0; i < message.args.size(); ++i)
                text += (i == 0 ? " " : ",") + message.args[i];
            taken.push_back(text);
        },
        [&taken](Dropped why) {
            taken.push_back(why == Dropped::kTooLong ? "too long" : "refused");
        });
    return taken;
}

// The reader is new for each call, so no unfinished line carries over from one case to the next.
std::vector<std::string> TakenFrom(const std::string& bytes, std::span<const engine::Verb> verbs) {
    LineReader reader;
    reader.Append(bytes.data(), bytes.size());
    return Taken(reader, verbs);
}

struct Case {
    const char* name;
    std::string bytes;
    bool commands; // the engine's end (commands) or the control's (events)
    std::vector<std::string> taken;
};

TEST(EngineLineMessages, HandsOnKnownLinesAndDropsEachBadOneAlone) {
    // The prefix comes on top of kMaxLineLength characters, so the line passes the limit whatever
    // its value is.
    const std::string tooLong = "navigate 1 " + std::string(engine::kMaxLineLength, 'x') + "\n";
    const Case cases[] = {
        {"one command", "stop 7\n", true, {"stop 7"}},
        {"escaped argument", "navigate 1 http://a/%20b\n", true, {"navigate 1,http://a/ b"}},
        {"unfinished line waits", "stop 7", true, {}},
        {"unknown verb", "fly 1\nstop 2\n", true, {"refused", "stop 2"}},
        {"wrong arity", "stop 1 2\nreload 3\n", true, {"refused", "reload 3"}},
        {"broken escape", "navigate 1 %G\nquit\n", true, {"refused", "quit"}},
        {"upper-case verb", "STOP 1\n", true, {"refused"}},
        {"event at the engine's end", "painted 1\n", true, {"refused"}},
        {"command at the control's end", "stop 1\n", false, {"refused"}},
        {"events in order",
         "committed 1 a 3\nfinished 1 a\n",
         false,
         {"committed 1,a,3", "finished 1,a"}},
        {"too long, then read on", tooLong + "quit\n", true, {"too long", "quit"}},
        {"empty line", "\nquit\n", true, {"refused", "quit"}},
    };
    for (const Case& c : cases) {
        // Both branches are turned into spans explicitly because a conditional expression needs
        // one common type.
        const auto verbs = c.commands ? std::span<const engine::Verb>(engine::kCommands)
                                      : std::span<const engine::Verb>(engine::kEvents);
        EXPECT_EQ(TakenFrom(c.bytes, verbs), c.taken) << c.name;
    }
}

// The first 15 bytes hold no line end, so nothing is taken. The next 9 finish that line and leave
// "sto" behind, which the last 4 turn into "stop 3". Each call returns only the newly finished
// line, so a taken line is not given twice.
TEST(EngineLineMessages, ALineSplitAcrossArrivalsIsTakenOnceWhole) {
    LineReader reader;
    reader.Append("navigate 3 http", 15);
    EXPECT_TRUE(Taken(reader, engine::kCommands).empty());
    reader.Append("://x/\nsto", 9);
    EXPECT_EQ(Taken(reader, engine::kCommands), (std::vector<std::string>{"navigate 3,http://x/"}));
    reader.Append("p 3\n", 4);
    EXPECT_EQ(Taken(reader, engine::kCommands), (std::vector<std::string>{"stop 3"}));
}

} // namespace
