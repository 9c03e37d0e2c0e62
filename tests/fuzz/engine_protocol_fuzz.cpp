// Fuzz entry of the page engine's line protocol. The input is a byte stream
// as either end of the channel receives it: it is cut into chunks of
// pseudo-random sizes (seeded by the first byte) and fed to a line reader,
// and every line that comes out goes through what each end does with an
// incoming line. The same bytes also make a message of arbitrary arguments
// that must survive formatting, framing and parsing unchanged, and drive
// the channel's opening at both ends with genuine, replayed, reflected,
// spoiled and arbitrary lines.
#include "tests/fuzz/fuzz_entry.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_properties.h"

#include "engine-protocol/channel_opening.h"
#include "engine-protocol/engine_protocol.h"
#include "webkit-host/channel/glib_hashes.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::Message;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexDigitValue(char c) {
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Fields between single spaces, empty ones included.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

// The grammar of a line restated: no control bytes, a verb of lowercase
// letters, then arguments whose every '%' starts a two-digit hex escape.
bool ReferenceParse(std::string_view line, Message& out) {
    out = {};
    for (const char c : line) {
        if (IsControlByte(c))
            return false;
    }
    const std::vector<std::string_view> fields = Fields(line);
    if (fields[0].empty())
        return false;
    for (const char c : fields[0]) {
        if (c < 'a' || c > 'z')
            return false;
    }
    out.verb = fields[0];
    for (std::size_t f = 1; f < fields.size(); ++f) {
        const std::string_view field = fields[f];
        std::string arg;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '%') {
                arg += field[i];
            } else if (field.size() - i >= 3 && IsHexDigit(field[i + 1]) &&
                       IsHexDigit(field[i + 2])) {
                arg += static_cast<char>(HexDigitValue(field[i + 1]) * 16 +
                                         HexDigitValue(field[i + 2]));
                i += 2;
            } else {
                return false;
            }
        }
        out.args.push_back(std::move(arg));
    }
    return true;
}

bool SameMessage(const Message& a, const Message& b) {
    return a.verb == b.verb && a.args == b.args;
}

// Escaped text holds no separator, line end, control byte or bare '%'.
bool EscapedIsInert(std::string_view escaped) {
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(escaped[i]);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
        if (byte == '%' &&
            !(escaped.size() - i >= 3 && IsHexDigit(escaped[i + 1]) && IsHexDigit(escaped[i + 2])))
            return false;
    }
    return true;
}

bool EscapingHolds(std::string_view text) {
    const std::string escaped = engine::Escape(text);
    TK_REQUIRE(EscapedIsInert(escaped));
    std::string back;
    TK_REQUIRE(engine::Unescape(escaped, back));
    TK_REQUIRE(back == text);
    return true;
}

// The ranges the two ends read numbers in: view ids, window handles,
// places, pointer buttons and held keys, process ids, ports.
struct Range {
    long long min;
    long long max;
};
constexpr Range kRanges[] = {
    {1, engine::kMaxViewId},
    {1, 0xFFFFFFFFLL},
    {0, 0xFFFFFFFFLL},
    {-(1 << 20), 1 << 20},
    {-1, 3},
    {0, 31},
    {1, 65535},
    {-0x7FFFFFFFFFFFFFFFLL, 0},
};

// Optional '-' (only where negatives are allowed), 1 to 18 digits, the
// value in range.
bool IntegerHolds(std::string_view text) {
    for (const Range& range : kRanges) {
        long long value = -12345;
        const bool accepted = engine::ParseInteger(text, range.min, range.max, value);
        std::string_view digits = text;
        const bool negative = !digits.empty() && digits.front() == '-' && range.min < 0;
        if (negative)
            digits.remove_prefix(1);
        long long magnitude = 0;
        const bool plain =
            !digits.empty() && digits.size() <= 18 &&
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr ==
                digits.data() + digits.size() &&
            digits.front() != '-' && digits.front() != '+';
        const long long expected = negative ? -magnitude : magnitude;
        const bool inRange = plain && expected >= range.min && expected <= range.max;
        TK_REQUIRE(accepted == inRange);
        if (accepted)
            TK_REQUIRE(value == expected);
        else
            TK_REQUIRE(value == -12345);
    }
    return true;
}

// What a view's line gives up: its id, in range, and nothing else.
bool ViewIdHolds(const Message& message, std::span<const engine::Verb> verbs) {
    Message taken = message;
    long long id = 0;
    const bool took = engine::TakeViewId(taken, verbs, id);
    const engine::Verb* verb = engine::FindVerb(message.verb, verbs);
    if (!took) {
        TK_REQUIRE(SameMessage(taken, message));
        return true;
    }
    TK_REQUIRE(verb && verb->toView && engine::IsKnown(message, verbs));
    TK_REQUIRE(id >= 1 && id <= engine::kMaxViewId);
    TK_REQUIRE(taken.verb == message.verb);
    TK_REQUIRE(taken.args.size() + 1 == verb->arity);
    TK_REQUIRE(std::equal(taken.args.begin(), taken.args.end(), message.args.begin() + 1));
    return true;
}

// What the engine does with a line from the control: a known command, its
// arguments counted, then (for a view's command) the view id taken off so
// that exactly arity - 1 arguments are left to read.
bool HostEndHolds(const Message& message) {
    if (!engine::IsKnown(message, engine::kCommands))
        return true;
    const engine::Verb* verb = engine::FindVerb(message.verb, engine::kCommands);
    TK_REQUIRE(verb && message.args.size() == verb->arity);
    return ViewIdHolds(message, engine::kCommands);
}

// What the control does with a line from the engine once it is admitted:
// a known event whose view id is taken off before its view reads the rest.
bool ControlEndHolds(const Message& message) {
    if (!engine::IsKnown(message, engine::kEvents))
        return true;
    const engine::Verb* verb = engine::FindVerb(message.verb, engine::kEvents);
    TK_REQUIRE(verb && message.args.size() == verb->arity);
    return ViewIdHolds(message, engine::kEvents);
}

// The literal, read back as a script engine reads a double-quoted string.
bool DecodeScriptLiteral(std::string_view literal, std::string& out) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return false;
    const std::string_view body = literal.substr(1, literal.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"' || IsControlByte(c))
            return false;
        if (body.substr(i, 3) == "\xE2\x80\xA8" || body.substr(i, 3) == "\xE2\x80\xA9")
            return false; // a raw line separator ends a script line
        if (c != '\\') {
            out += c;
            continue;
        }
        const std::string_view escape = body.substr(i + 1);
        if (escape.starts_with('"') || escape.starts_with('\\')) {
            out += escape.front();
            i += 1;
        } else if (escape.size() >= 3 && escape[0] == 'x' && IsHexDigit(escape[1]) &&
                   IsHexDigit(escape[2])) {
            out += static_cast<char>(HexDigitValue(escape[1]) * 16 + HexDigitValue(escape[2]));
            i += 3;
        } else if (escape.starts_with("u2028") || escape.starts_with("u2029")) {
            out += escape[4] == '8' ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
            i += 5;
        } else {
            return false;
        }
    }
    return true;
}

bool ScriptLiteralHolds(std::string_view text) {
    std::string decoded;
    TK_REQUIRE(DecodeScriptLiteral(engine::ScriptStringLiteral(text), decoded));
    TK_REQUIRE(decoded == text);
    return true;
}

bool WebAddressHolds(std::string_view url) {
    std::string head(url.substr(0, 8));
    for (char& c : head)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    const bool expected = head.starts_with("http://") || head.starts_with("https://");
    TK_REQUIRE(engine::IsWebAddress(url) == expected);
    return true;
}

// A token's text: two uppercase hex digits a byte, reading back as the bytes.
bool HexTextHolds(std::string_view bytes) {
    const std::string hex =
        engine::HexText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    TK_REQUIRE(hex.size() == 2 * bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char high = hex[2 * i];
        const char low = hex[2 * i + 1];
        TK_REQUIRE(IsHexDigit(high) && IsHexDigit(low) && !(high >= 'a') && !(low >= 'a'));
        TK_REQUIRE(HexDigitValue(high) * 16 + HexDigitValue(low) ==
                   static_cast<unsigned char>(bytes[i]));
    }
    TK_REQUIRE(engine::TokensEqual(hex, hex) == !hex.empty());
    return true;
}

// Everything either end does with one incoming line.
bool LineHolds(std::string_view line, std::string_view previous) {
    Message parsed;
    Message expected;
    const bool ok = engine::ParseLine(line, parsed);
    TK_REQUIRE(ok == ReferenceParse(line, expected));
    if (ok) {
        TK_REQUIRE(SameMessage(parsed, expected));
        // Formatting normalises the escapes; the message survives it.
        const std::string formatted = engine::FormatLine(parsed);
        TK_REQUIRE(formatted.find('\n') == formatted.size() - 1);
        Message again;
        TK_REQUIRE(
            engine::ParseLine(std::string_view(formatted).substr(0, formatted.size() - 1), again));
        TK_REQUIRE(SameMessage(again, parsed));
        TK_REQUIRE(HostEndHolds(parsed));
        TK_REQUIRE(ControlEndHolds(parsed));
        for (const std::string& arg : parsed.args)
            TK_REQUIRE(IntegerHolds(arg));
    }
    TK_REQUIRE(EscapingHolds(line));
    TK_REQUIRE(ScriptLiteralHolds(line));
    TK_REQUIRE(WebAddressHolds(line));
    TK_REQUIRE(engine::TokensEqual(line, previous) == (!line.empty() && line == previous));
    return true;
}

// Chunk sizes from a small generator, so that one input is cut the same
// way every time it runs.
class Chunker {
public:
    // Coarse chunks carry streams whose lines reach the length limit.
    Chunker(std::uint8_t seed, bool coarse)
        : m_state(0x9E3779B9u ^ seed),
          m_limit(coarse ? kCoarseLimits[seed % 4] : kLimits[seed % 4]) {}
    std::size_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state % (m_limit + 1); // empty appends included
    }

private:
    static constexpr std::size_t kLimits[] = {1, 3, 64, 4096};
    static constexpr std::size_t kCoarseLimits[] = {4096, 65536, 200000, 600000};
    std::uint32_t m_state;
    std::size_t m_limit;
};

// Feeds `stream` in chunks and collects the lines; every line within the
// length limit comes out whole and in order, and every longer one,
// terminated or left unfinished at the end, is dropped and said to be so
// exactly once.
bool FramingHolds(std::string_view stream, std::uint8_t seed, std::vector<std::string>& lines,
                  bool coarse = false) {
    engine::LineReader reader;
    Chunker chunker(seed, coarse);
    std::string line;
    std::size_t dropped = 0;
    for (std::size_t pos = 0; pos < stream.size();) {
        const std::size_t n = std::min(chunker.Next(), stream.size() - pos);
        reader.Append(stream.data() + pos, n);
        pos += n;
        for (;;) {
            const auto result = reader.Next(line);
            if (result == engine::LineReader::Result::kNeedMore)
                break;
            if (result == engine::LineReader::Result::kTooLong)
                ++dropped;
            else
                lines.push_back(line);
        }
    }
    TK_REQUIRE(reader.Next(line) == engine::LineReader::Result::kNeedMore);
    std::vector<std::string> expected;
    std::size_t tooLong = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = stream.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        if (end - start > engine::kMaxLineLength)
            ++tooLong;
        else
            expected.emplace_back(stream.substr(start, end - start));
    }
    if (stream.size() - start > engine::kMaxLineLength)
        ++tooLong; // the unfinished end, dropped as soon as it is too long
    TK_REQUIRE(lines == expected);
    TK_REQUIRE(dropped == tooLong);
    return true;
}

// The input with each 0xFE byte grown into a run of bytes just short of,
// at, or just beyond the line limit, so that lines of any length around
// it arrive.
std::string GrownToTheLimit(std::string_view text, std::uint8_t seed) {
    const std::size_t run = engine::kMaxLineLength - 2 + (seed >> 2) % 4;
    std::string grown;
    int runs = 0;
    for (const char c : text) {
        if (c == '\xFE' && runs < 4) {
            grown.append(run, 'x');
            ++runs;
        } else {
            grown += c;
        }
    }
    return grown;
}

// A message of any arguments, split off the input at 0xFF bytes, crosses
// the channel unchanged: one line, framed and parsed back.
bool RoundTripHolds(std::string_view bytes, std::uint8_t seed) {
    const auto& verbs = seed & 1 ? std::span<const engine::Verb>(engine::kEvents)
                                 : std::span<const engine::Verb>(engine::kCommands);
    Message message{verbs[(seed >> 1) % verbs.size()].name, {}};
    for (std::size_t start = 0;;) {
        const std::size_t cut = bytes.find('\xFF', start);
        message.args.emplace_back(bytes.substr(start, cut - start));
        if (cut == std::string_view::npos)
            break;
        start = cut + 1;
    }
    const std::string line = engine::FormatLine(message);
    if (message.args.size() == 2)
        TK_REQUIRE(engine::FormatLine(message.verb, {message.args[0], message.args[1]}) == line);
    std::vector<std::string> lines;
    TK_REQUIRE(FramingHolds(line, seed, lines));
    TK_REQUIRE(lines.size() == 1);
    Message back;
    TK_REQUIRE(engine::ParseLine(lines[0], back));
    TK_REQUIRE(SameMessage(back, message));
    const engine::Verb* verb = engine::FindVerb(message.verb, verbs);
    TK_REQUIRE(engine::IsKnown(back, verbs) == (message.args.size() == verb->arity));
    return true;
}

// The channel's opening, at both ends.

const GlibHashes kHashes;

std::string ChallengeFrom(fuzzinput::ByteReader& input) {
    unsigned char bytes[engine::kChallengeBytes];
    for (unsigned char& byte : bytes)
        byte = input.Byte();
    return engine::HexText(bytes, sizeof bytes);
}

// A token of up to 32 bytes, as its text; none at all too.
std::string TokenFrom(fuzzinput::ByteReader& input) {
    const std::string_view bytes = input.Text(input.Byte() % 33);
    return engine::HexText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Bare(std::string line) {
    line.pop_back(); // the newline, as the reader takes it off
    return line;
}

// The lines both ends send when they open one connection genuinely.
struct Transcript {
    std::string engineChallenge, controlChallenge;
    std::string hello, answer, proof;
};

Transcript Genuine(const std::string& token, std::string e, std::string c) {
    using engine::Prover;
    Transcript t{std::move(e), std::move(c), {}, {}, {}};
    t.hello = Bare(engine::FormatLine("hello", {t.engineChallenge, "4242"}));
    t.answer = Bare(engine::FormatLine(
        "challenge", {t.controlChallenge, engine::ProofOf(kHashes, Prover::kControl, token,
                                                          t.engineChallenge, t.controlChallenge)}));
    t.proof =
        Bare(engine::FormatLine("proof", {engine::ProofOf(kHashes, Prover::kEngine, token,
                                                          t.engineChallenge, t.controlChallenge)}));
    return t;
}

// What may be offered to an end where it waits for the other's line.
enum class Offer { kGenuine, kReplayed, kReflected, kSpoiled, kArbitrary, kOtherToken, kCommand };
constexpr int kOffers = 7;

struct Opening {
    std::string token;
    Transcript genuine;    // this connection's
    Transcript replayed;   // another connection's, under the same token
    Transcript otherToken; // this connection's challenges under another token
};

// The lines offered in place of one the end waits for.
struct Offers {
    const std::string& genuine;
    const std::string& replayed;
    const std::string& reflected; // the end's own proof sent back to it
    const std::string& otherToken;
};

std::string Offered(Offer offer, const Offers& offers, fuzzinput::ByteReader& input) {
    switch (offer) {
    case Offer::kGenuine:
        return offers.genuine;
    case Offer::kReplayed:
        return offers.replayed;
    case Offer::kReflected:
        return offers.reflected;
    case Offer::kSpoiled: {
        // A digit of the proof, which ends the line, made another.
        std::string spoiled = offers.genuine;
        const std::size_t at = spoiled.size() - 1 - input.Byte() % (2 * engine::kDigestSize);
        spoiled[at] = spoiled[at] == '0' ? '1' : '0';
        return spoiled;
    }
    case Offer::kArbitrary:
        return std::string(input.Text(input.Byte()));
    case Offer::kOtherToken:
        return offers.otherToken;
    default:
        return input.Byte() & 1 ? "quit" : "navigate 1 http://h/";
    }
}

// Offers that may never prove the token: all but the genuine line, an
// arbitrary one, and a replay of a connection with the same challenges.
bool NeverProves(Offer offer, bool sameChallenges) {
    return offer != Offer::kGenuine && offer != Offer::kArbitrary &&
           !(offer == Offer::kReplayed && sameChallenges);
}

// An end's steps seen from outside: nothing is handed on before the other
// end's proof, a refusal is for good, and after the proof every line is.
bool StepFollows(engine::Step step, bool& proven, bool& refused) {
    TK_REQUIRE(step != engine::Step::kOpen || proven);
    TK_REQUIRE(!proven || step == engine::Step::kOpen);
    TK_REQUIRE(!refused || step == engine::Step::kRefused);
    refused = step == engine::Step::kRefused;
    proven = proven || step == engine::Step::kProven;
    return true;
}

// `line` as the opening line `verb`, with its arguments counted.
bool ParsesAs(std::string_view line, std::string_view verb, std::size_t arity, Message& m) {
    return engine::ParseLine(line, m) && m.verb == verb && m.args.size() == arity;
}

// Whether `line` proves the token to the engine that challenged with `e`.
bool ProvesToEngine(const std::string& token, const std::string& e, std::string_view line) {
    Message m;
    return !token.empty() && ParsesAs(line, "challenge", 2, m) && engine::IsChallenge(m.args[0]) &&
           m.args[1] == engine::ProofOf(kHashes, engine::Prover::kControl, token, e, m.args[0]);
}

// The engine's end: proven by the control's answer to its own challenge.
bool EngineOpeningHolds(const Opening& o, fuzzinput::ByteReader& input) {
    const Transcript& t = o.genuine;
    engine::EngineOpening end(kHashes, o.token, t.engineChallenge);
    TK_REQUIRE(Bare(end.Hello(4242)) == t.hello);
    const std::string reflected = "challenge " + t.controlChallenge + t.proof.substr(5);
    const Offers offers{t.answer, o.replayed.answer, reflected, o.otherToken.answer};
    const bool same = o.replayed.engineChallenge == t.engineChallenge;
    bool proven = false, refused = false;
    for (int steps = input.Byte() % 4 + 1; steps > 0; --steps) {
        const auto offer = static_cast<Offer>(input.Byte() % kOffers);
        const std::string line = Offered(offer, offers, input);
        const bool first = !proven && !refused;
        std::string reply;
        const engine::Step step = end.Take(line, reply);
        TK_REQUIRE(step != engine::Step::kReply);
        if (first) {
            const bool proves = ProvesToEngine(o.token, t.engineChallenge, line);
            TK_REQUIRE((step == engine::Step::kProven) == proves);
            TK_REQUIRE(!proves || !NeverProves(offer, same));
            if (offer == Offer::kGenuine)
                TK_REQUIRE(proves == !o.token.empty() && (!proves || Bare(reply) == t.proof));
        }
        TK_REQUIRE(StepFollows(step, proven, refused));
    }
    return true;
}

// The control's answer to the line `line` offered as a hello: a
// well-formed hello, with a token to answer it with, is answered with the
// control's challenge and its proof over both; anything else is refused.
bool HelloAnswered(const Opening& o, std::string_view line, engine::Step step,
                   const std::string& reply, std::string& heard) {
    Message m;
    long long id = 0;
    const bool hello = !o.token.empty() && ParsesAs(line, "hello", 2, m) &&
                       engine::IsChallenge(m.args[0]) &&
                       engine::ParseInteger(m.args[1], 1, 0x7FFFFFFF, id);
    TK_REQUIRE(step == (hello ? engine::Step::kReply : engine::Step::kRefused));
    if (!hello)
        return true;
    const std::string& c = o.genuine.controlChallenge;
    TK_REQUIRE(
        Bare(reply) ==
        Bare(engine::FormatLine("challenge", {c, engine::ProofOf(kHashes, engine::Prover::kControl,
                                                                 o.token, m.args[0], c)})));
    heard = m.args[0];
    return true;
}

// The control's end: any well-formed hello is answered, and the engine's
// proof over both challenges alone proves it.
bool ControlOpeningHolds(const Opening& o, fuzzinput::ByteReader& input) {
    const Transcript& t = o.genuine;
    engine::ControlOpening end(kHashes, o.token, t.controlChallenge);
    const std::string reflected = "proof" + t.answer.substr(t.answer.rfind(' '));
    const Offers hellos{t.hello, o.replayed.hello, t.answer, o.otherToken.hello};
    const Offers proofs{t.proof, o.replayed.proof, reflected, o.otherToken.proof};
    std::string heard; // the engine challenge of the hello answered
    bool proven = false, refused = false;
    for (int steps = input.Byte() % 5 + 1; steps > 0; --steps) {
        const auto offer = static_cast<Offer>(input.Byte() % kOffers);
        const bool hello = heard.empty();
        const std::string line = Offered(offer, hello ? hellos : proofs, input);
        const bool waiting = !proven && !refused;
        std::string reply;
        const engine::Step step = end.Take(line, reply);
        if (waiting && hello)
            TK_REQUIRE(HelloAnswered(o, line, step, reply, heard));
        if (waiting && !hello) {
            const bool same = o.replayed.engineChallenge == heard &&
                              o.replayed.controlChallenge == t.controlChallenge;
            Message m;
            const bool proves = ParsesAs(line, "proof", 1, m) &&
                                m.args[0] == engine::ProofOf(kHashes, engine::Prover::kEngine,
                                                             o.token, heard, t.controlChallenge);
            TK_REQUIRE((step == engine::Step::kProven) == proves);
            TK_REQUIRE(!proves || !NeverProves(offer, same));
        }
        if (step != engine::Step::kReply)
            TK_REQUIRE(StepFollows(step, proven, refused));
    }
    return true;
}

// Both ends' lines piped to each other open the channel, whenever there is
// a token.
bool GenuineOpeningHolds(const Opening& o) {
    const Transcript& t = o.genuine;
    engine::EngineOpening engineEnd(kHashes, o.token, t.engineChallenge);
    engine::ControlOpening controlEnd(kHashes, o.token, t.controlChallenge);
    std::string answer, proof, none;
    const bool opened =
        controlEnd.Take(Bare(engineEnd.Hello(4242)), answer) == engine::Step::kReply &&
        engineEnd.Take(Bare(answer), proof) == engine::Step::kProven &&
        controlEnd.Take(Bare(proof), none) == engine::Step::kProven;
    TK_REQUIRE(opened == !o.token.empty());
    TK_REQUIRE(!opened || (controlEnd.ProcessId() == 4242 && Bare(answer) == t.answer &&
                           Bare(proof) == t.proof && none.empty()));
    return true;
}

bool OpeningHolds(const std::uint8_t* data, std::size_t size) {
    fuzzinput::ByteReader input(data, size);
    const std::string token = TokenFrom(input);
    const std::string e = ChallengeFrom(input), c = ChallengeFrom(input);
    // The other connection's challenges: fresh, or one of them as here.
    const std::uint8_t reuse = input.Byte();
    std::string e2 = ChallengeFrom(input), c2 = ChallengeFrom(input);
    if (reuse & 1)
        e2 = e;
    if (reuse & 2)
        c2 = c;
    const Opening o{token, Genuine(token, e, c), Genuine(token, e2, c2),
                    Genuine(token + "00", e, c)};
    TK_REQUIRE(GenuineOpeningHolds(o));
    TK_REQUIRE(EngineOpeningHolds(o, input));
    TK_REQUIRE(ControlOpeningHolds(o, input));
    return true;
}

} // namespace

bool EngineProtocolPropertiesHold(const std::uint8_t* data, std::size_t size) {
    fuzzinput::ByteReader input(data, size);
    const std::uint8_t seed = input.Byte();
    // Below the line limit: every line must come out whatever the chunks.
    const std::string_view stream = input.Text(engine::kMaxLineLength);
    std::vector<std::string> lines;
    TK_REQUIRE(FramingHolds(stream, seed, lines));
    std::string_view previous;
    for (const std::string& line : lines) {
        TK_REQUIRE(LineHolds(line, previous));
        previous = line;
    }
    // Around the limit: the long lines are dropped, the others kept.
    if (stream.find('\xFE') != std::string_view::npos) {
        std::vector<std::string> grownLines;
        TK_REQUIRE(FramingHolds(GrownToTheLimit(stream, seed), seed, grownLines, true));
    }
    TK_REQUIRE(RoundTripHolds(stream, seed));
    TK_REQUIRE(HexTextHolds(stream.substr(0, 64)));
    TK_REQUIRE(OpeningHolds(data, size));
    return true;
}

TK_FUZZ_ENTRY(EngineProtocolPropertiesHold)
