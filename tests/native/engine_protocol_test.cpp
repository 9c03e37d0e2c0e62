/*
 * Checks the text protocol from single values up to whole lines. Arguments are escaped and joined
 * into a line by FormatLine, LineReader cuts incoming bytes back into lines, and ParseLine turns a
 * line without its newline into a verb and arguments. IsKnown and TakeViewId then judge the parsed
 * message against the command and event tables. The remaining tests cover the helpers for
 * integers, tokens, script literals and web addresses.
 */
#include "engine-protocol/engine_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::LineReader;
using engine::Message;

TEST(EngineProtocolEscaping, RoundTripsAnyBytesWithoutSeparatorsOrLineEnds) {
    // The text with a NUL needs its length of 10 spelled out, since a plain literal would end at
    // the NUL after three characters.
    const std::string texts[] = {
        "",
        "http://127.0.0.1:18080/orvikwd?site_id=1&page_id=1&subpage_id=1",
        "a b\tc\r\nd%e\x7F",
        std::string("nul\0inside", 10),
        "\xE4\xB8\xAD\xE6\x96\x87 UTF-8",
    };
    for (const std::string& text : texts) {
        const std::string escaped = engine::Escape(text);
        for (const char c : escaped) {
            // Where char is signed, bytes from 0x80 up would be negative and fail the comparison,
            // although UTF-8 text may hold them. The bound leaves out the space too, because it
            // separates arguments.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte > 0x20 && byte != 0x7F)
                << "raw byte " << int(byte) << " in " << escaped;
        }
        std::string back;
        ASSERT_TRUE(engine::Unescape(escaped, back)) << escaped;
        EXPECT_EQ(back, text);
    }
}

TEST(EngineProtocolEscaping, RefusesBrokenEscapes) {
    // A percent sign needs two hex digits after it. In the last text the first sign is followed by
    // another percent sign, so the valid escape after it does not rescue the text.
    for (const char* bad : {"%", "%4", "ab%", "%G0", "x%zz", "%%41"}) {
        std::string out;
        EXPECT_FALSE(engine::Unescape(bad, out)) << bad;
    }
}

TEST(EngineProtocolLines, TextFromAPageCannotAddACommand) {
    // A link that tries to end the line and start one of its own.
    const std::string hostile = "http://x/\nquit\n navigate file:///etc/passwd";
    const std::string line = engine::FormatLine("hover", {hostile});
    ASSERT_EQ(line.back(), '\n');
    // The first newline is also the last character, so the newlines inside the argument went out
    // escaped and a reader sees one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);

    Message message;
    // ParseLine takes the line without its newline, hence the shortened copy.
    ASSERT_TRUE(engine::ParseLine(line.substr(0, line.size() - 1), message));
    EXPECT_EQ(message.verb, "hover");
    ASSERT_EQ(message.args.size(), 1u);
    EXPECT_EQ(message.args[0], hostile);
}

TEST(EngineProtocolLines, KeepEmptyArgumentsInTheirPlace) {
    const std::string line = engine::FormatLine("failed", {"", "no X display"});
    Message message;
    ASSERT_TRUE(engine::ParseLine(line.substr(0, line.size() - 1), message));
    EXPECT_EQ(message.args, (std::vector<std::string>{"", "no X display"}));

    // A space announces an argument even if nothing follows it, so this line has one empty
    // argument and the bare verb below has none. The message is reused on purpose: parsing must
    // replace the two arguments left from before, not add to them.
    ASSERT_TRUE(engine::ParseLine("hover ", message));
    EXPECT_EQ(message.args, std::vector<std::string>{""});
    ASSERT_TRUE(engine::ParseLine("stop", message));
    EXPECT_TRUE(message.args.empty());
}

TEST(EngineProtocolLines, RefuseMalformedLines) {
    const std::string bad[] = {
        "",                     // no verb
        " navigate x",          // empty verb
        "Navigate x",           // verbs are lowercase
        "nav1gate x",           //
        "navigate a\tb",        // raw control byte
        "navigate a\rb",        //
        "navigate a\x7F",       //
        "navigate http://%ZZ/", // broken escape
    };
    for (const std::string& line : bad) {
        Message message;
        EXPECT_FALSE(engine::ParseLine(line, message)) << line;
    }
}

TEST(EngineProtocolLines, KnowsEachVerbWithItsArity) {
    struct Case {
        const char* line;
        bool command;
        bool event;
    };
    // Lines where both flags are false are well formed but have an unknown verb or the wrong
    // number of arguments. The hover line counts as two arguments, the second one empty.
    const Case cases[] = {
        {"navigate 1 http://h/", true, false},
        {"navigate http://h/", false, false},
        {"navigate 1 a b", false, false},
        {"place 1 1 2 3 4", true, false},
        {"place 1 1 2 3", false, false},
        {"mouse 1 move 1 2 0 0", true, false},
        {"open 3", true, false},
        {"close 3", true, false},
        {"purge", true, false},
        {"purge 1", false, false},
        {"quit", true, false},
        {"committed 1 http://h/ 4", false, true},
        {"committed 1 http://h/", false, false},
        {"go 1 4", true, false},
        {"go 1", false, false},
        {"hover 2 ", false, true},
        {"failed 1 http://h/ refused", false, true},
        {"hello token 42", false, false},
        {"painted 1", false, true},
        {"painted", false, false},
        {"purged", false, true},
        {"format c", false, false},
    };
    for (const Case& c : cases) {
        Message message;
        // Parsing must succeed for every case, as ParseLine looks only at the form; verb and
        // argument count are left to IsKnown.
        ASSERT_TRUE(engine::ParseLine(c.line, message)) << c.line;
        EXPECT_EQ(engine::IsKnown(message, engine::kCommands), c.command) << c.line;
        EXPECT_EQ(engine::IsKnown(message, engine::kEvents), c.event) << c.line;
    }
}

TEST(EngineProtocolLines, AViewsLineGivesUpItsViewIdAndNoOtherDoes) {
    struct Case {
        const char* line;
        bool taken;
        long long id;
        std::vector<std::string> rest;
    };
    // An id runs from 1 to 2147483647, so 0 and 2147483648 are both refused. A refusal leaves the
    // arguments as they were and the id at 0, while success removes the id from the front.
    const Case cases[] = {
        {"navigate 7 http://h/", true, 7, {"http://h/"}},
        {"show 2147483647", true, 2147483647, {}},
        {"failed 3 http://h/ refused", true, 3, {"http://h/", "refused"}},
        {"show 0", false, 0, {"0"}},
        {"show 2147483648", false, 0, {"2147483648"}},
        {"show -1", false, 0, {"-1"}},
        {"show x", false, 0, {"x"}},
        {"navigate http://h/", false, 0, {"http://h/"}},
        {"purge", false, 0, {}},
        {"hello 5 42", false, 0, {"5", "42"}},
        {"unknown 5", false, 0, {"5"}},
    };
    for (const Case& c : cases) {
        Message message;
        ASSERT_TRUE(engine::ParseLine(c.line, message)) << c.line;
        long long id = 0;
        // The event table is tried only after the command table has refused, as with the failed
        // line. The first call must therefore leave the message untouched when it returns false.
        const bool taken = engine::TakeViewId(message, engine::kCommands, id) ||
                           engine::TakeViewId(message, engine::kEvents, id);
        EXPECT_EQ(taken, c.taken) << c.line;
        EXPECT_EQ(id, c.id) << c.line;
        EXPECT_EQ(message.args, c.rest) << c.line;
    }
}

TEST(EngineProtocolIntegers, AcceptOnlyPlainDecimalsInRange) {
    struct Case {
        const char* text;
        long long min, max;
        bool ok;
        long long value;
    };
    // The value 4294967295 shows that results may exceed 32 bits. The last text is larger than a
    // long long can hold and must be refused, not wrapped into range.
    const Case cases[] = {
        {"0", 0, 10, true, 0},
        {"10", 0, 10, true, 10},
        {"11", 0, 10, false, 0},
        {"-5", -10, 10, true, -5},
        {"-5", 0, 10, false, 0},
        {"+5", 0, 10, false, 0},
        {"", 0, 10, false, 0},
        {" 5", 0, 10, false, 0},
        {"5x", 0, 10, false, 0},
        {"4294967295", 0, 0xFFFFFFFFLL, true, 0xFFFFFFFFLL},
        {"9999999999999999999", 0, 10, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no accepted case expects, so a call that succeeds without storing a
        // result is noticed.
        long long value = -1;
        EXPECT_EQ(engine::ParseInteger(c.text, c.min, c.max, value), c.ok) << c.text;
        // The value is compared only after success; what a refusal leaves in it is not part of the
        // test.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(EngineProtocolFraming, CutsLinesAcrossAndWithinChunks) {
    LineReader reader;
    std::string line;
    // Five bytes without a newline: the reader must hold on to them and join them to the next
    // chunk.
    reader.Append("commi", 5);
    EXPECT_EQ(reader.Next(line), LineReader::Result::kNeedMore);
    // One chunk that ends the first line, holds a second in full and begins a third, so Next has
    // to be called twice before it asks for more.
    const std::string rest = "tted a\nfinished a\npain";
    reader.Append(rest.data(), rest.size());
    ASSERT_EQ(reader.Next(line), LineReader::Result::kLine);
    EXPECT_EQ(line, "committed a");
    ASSERT_EQ(reader.Next(line), LineReader::Result::kLine);
    EXPECT_EQ(line, "finished a");
    EXPECT_EQ(reader.Next(line), LineReader::Result::kNeedMore);
    reader.Append("ted\n", 4);
    ASSERT_EQ(reader.Next(line), LineReader::Result::kLine);
    EXPECT_EQ(line, "painted");
}

TEST(EngineProtocolFraming, ALineAtTheLimitIsRead) {
    LineReader reader;
    std::string line;
    // The limit counts the text without its newline, so exactly kMaxLineLength characters still
    // pass.
    const std::string longest(engine::kMaxLineLength, 'a');
    reader.Append(longest.data(), longest.size());
    reader.Append("\n", 1);
    ASSERT_EQ(reader.Next(line), LineReader::Result::kLine);
    EXPECT_EQ(line.size(), engine::kMaxLineLength);
}

// Chunks as they may arrive from a socket; each too-long line is dropped
// and reported once, and the lines around it are read as sent.
struct DroppedLineCase {
    const char* name;
    std::vector<std::string> chunks;
};

class EngineProtocolDroppedLine : public testing::TestWithParam<DroppedLineCase> {};

TEST_P(EngineProtocolDroppedLine, IsReportedOnceAndTheLinesAroundItAreRead) {
    LineReader reader;
    std::vector<std::string> lines;
    int dropped = 0;
    std::string line;
    for (const std::string& chunk : GetParam().chunks) {
        reader.Append(chunk.data(), chunk.size());
        // One chunk may hold several lines, so the reader is drained until it asks for more before
        // the next chunk is added.
        for (LineReader::Result result;
             (result = reader.Next(line)) != LineReader::Result::kNeedMore;) {
            if (result == LineReader::Result::kTooLong)
                ++dropped;
            else
                lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"before", "after"}));
    // One report per line, however many chunks the line was spread over.
    EXPECT_EQ(dropped, 1);
}

// One character over the limit, the shortest line that must be dropped.
const std::string kOver(engine::kMaxLineLength + 1, 'x');
// One piece fits within the limit but two together exceed it, whether the limit is odd or even. In
// the case with three pieces the third arrives when the line is already too long and must vanish
// without a second report.
const std::string kHalf(engine::kMaxLineLength / 2 + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    Chunks, EngineProtocolDroppedLine,
    testing::Values(
        DroppedLineCase{"WholeInOneChunk", {"before\n" + kOver + "\nafter\n"}},
        DroppedLineCase{"NewlineComesLater", {"before\n" + kOver, "x\nafter\n"}},
        DroppedLineCase{"InManyPieces", {"before\n", kHalf, kHalf, kHalf, "\naf", "ter\n"}},
        DroppedLineCase{"NewlineStartsTheNextChunk", {"before\n" + kOver, "\nafter\n"}},
        DroppedLineCase{"EndsWithControlBytes", {"before\n" + kOver + "\r\x01\nafter\n"}}),
    [](const testing::TestParamInfo<DroppedLineCase>& info) { return info.param.name; });

TEST(EngineProtocolToken, AdmitsOnlyTheExactToken) {
    const unsigned char bytes[] = {0x00, 0x1F, 0xA0, 0xFF};
    const std::string token = engine::HexText(bytes, sizeof bytes);
    // Two uppercase digits per byte with leading zeros kept, so four bytes always give eight
    // characters. The comparison below is case-sensitive.
    EXPECT_EQ(token, "001FA0FF");
    EXPECT_TRUE(engine::TokensEqual(token, "001FA0FF"));
    EXPECT_FALSE(engine::TokensEqual(token, "001FA0FE"));
    EXPECT_FALSE(engine::TokensEqual(token, "001fa0ff"));
    EXPECT_FALSE(engine::TokensEqual(token, "001FA0F"));
    EXPECT_FALSE(engine::TokensEqual(token, ""));
    // Two empty texts are equal and still refused, so an empty token admits nobody.
    EXPECT_FALSE(engine::TokensEqual("", ""));
}

TEST(EngineProtocolScript, StringLiteralsCannotEndEarly) {
    EXPECT_EQ(engine::ScriptStringLiteral("hidden"), "\"hidden\"");
    // The quotes inside the text get a backslash, so they stay part of the literal and the call
    // between them remains text.
    EXPECT_EQ(engine::ScriptStringLiteral("a\"; alert(1); \""), "\"a\\\"; alert(1); \\\"\"");
    EXPECT_EQ(engine::ScriptStringLiteral("back\\slash"), "\"back\\\\slash\"");
    EXPECT_EQ(engine::ScriptStringLiteral("line\nbreak"), "\"line\\x0Abreak\"");
    // The bytes E2 80 A8 are U+2028, which older JavaScript treats as a line end inside a string
    // literal; it is written as an escape, while other UTF-8 passes unchanged.
    EXPECT_EQ(engine::ScriptStringLiteral("sep\xE2\x80\xA8x"), "\"sep\\u2028x\"");
    EXPECT_EQ(engine::ScriptStringLiteral("\xE4\xB8\xAD"), "\"\xE4\xB8\xAD\"");
}

TEST(EngineNewWindows, OnlyWebAddressesLeaveForTheUsersBrowser) {
    for (const char* url : {"http://127.0.0.1:18080/game?server_id=7", "https://www.example.net/",
                            "HTTP://EXAMPLE.NET/"})
        EXPECT_TRUE(engine::IsWebAddress(url)) << url;
    // The whole prefix with colon and both slashes must match, in either case: a longer scheme
    // name, a missing pair of slashes or the bare word is refused.
    for (const char* url :
         {"file:///C:/windows/system32/calc.exe", "C:\\windows\\notepad.exe", "javascript:alert(1)",
          "ms-settings:", "httpx://example.net/", "http:example.net", "", "http"})
        EXPECT_FALSE(engine::IsWebAddress(url)) << url;
}

} // namespace
