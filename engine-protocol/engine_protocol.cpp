#include "engine_protocol.h"

#include <cstring>

namespace engine {

namespace {

// HexText writes with these digits too, and IsChallenge takes no lowercase letters, so the case
// matters beyond escaping.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte must come in unsigned: as a negative char, every byte of 0x80 and up would count as
// below 0x20 and be escaped.
bool NeedsEscape(unsigned char byte) {
    return byte <= 0x20 || byte == '%' || byte == 0x7F;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsVerb(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < 'a' || c > 'z')
            return false;
    }
    return true;
}

std::size_t EscapedSize(std::string_view text) {
    std::size_t size = text.size();
    for (const char c : text) {
        if (NeedsEscape(static_cast<unsigned char>(c)))
            size += 2;
    }
    return size;
}

void AppendEscaped(std::string_view text, std::string& out) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

// The line made in one buffer of its final size: an argument may be a
// secret (the launch token of a join), and neither a growing buffer nor an
// escaped copy of it is left behind in freed memory.
template <typename Args> std::string LineOf(std::string_view verb, const Args& args) {
    std::size_t size = verb.size() + 1;
    for (const auto& arg : args)
        size += 1 + EscapedSize(arg);
    std::string line;
    line.reserve(size);
    line.append(verb);
    for (const auto& arg : args) {
        line += ' ';
        AppendEscaped(arg, line);
    }
    line += '\n';
    return line;
}

} // namespace

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(EscapedSize(text));
    AppendEscaped(text, out);
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie within the text: "%4" stops here (0 + 2 >= 2), while "%41" goes on
        // and gives 'A' (4 * 16 + 1 = 65).
        if (i + 2 >= text.size())
            return false;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string FormatLine(const Message& message) {
    return LineOf(message.verb, message.args);
}

std::string FormatLine(std::string_view verb, std::initializer_list<std::string_view> args) {
    return LineOf(verb, args);
}

bool ParseLine(std::string_view line, Message& out) {
    out = Message{};
    // Raw control bytes are refused before anything is split; bytes of 0x80 and up pass, so UTF-8
    // text travels as it is.
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    std::size_t start = 0;
    bool first = true;
    // Each space ends one field, even an empty one: "hover 7 " gives the arguments "7" and "". On
    // failure `out` may hold the fields read so far.
    for (;;) {
        const std::size_t space = line.find(' ', start);
        const std::string_view field = line.substr(
            start, space == std::string_view::npos ? std::string_view::npos : space - start);
        if (first) {
            if (!IsVerb(field))
                return false;
            out.verb.assign(field);
            first = false;
        } else {
            std::string arg;
            if (!Unescape(field, arg))
                return false;
            out.args.push_back(std::move(arg));
        }
        if (space == std::string_view::npos)
            return true;
        start = space + 1;
    }
}

bool IsKnown(const Message& message, std::span<const Verb> verbs) {
    const Verb* verb = FindVerb(message.verb, verbs);
    return verb && message.args.size() == verb->arity;
}

const Verb* FindVerb(std::string_view name, std::span<const Verb> verbs) {
    for (const Verb& verb : verbs) {
        if (name == verb.name)
            return &verb;
    }
    return nullptr;
}

// The arity test comes before front(), which needs at least one argument. Once the id is taken
// off, the message is one argument short of its arity, so IsKnown would refuse it afterwards.
bool TakeViewId(Message& message, std::span<const Verb> verbs, long long& id) {
    const Verb* verb = FindVerb(message.verb, verbs);
    if (!verb || !verb->toView || message.args.size() != verb->arity ||
        !ParseInteger(message.args.front(), 1, kMaxViewId, id))
        return false;
    message.args.erase(message.args.begin());
    return true;
}

bool ParseInteger(std::string_view text, long long min, long long max, long long& out) {
    bool negative = false;
    if (!text.empty() && text.front() == '-' && min < 0) {
        negative = true;
        text.remove_prefix(1);
    }
    // Eighteen digits fit in a long long, so the multiplication below cannot overflow. Leading
    // zeros count towards the length, and a lone "-" is empty by now.
    if (text.empty() || text.size() > 18)
        return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < min || value > max)
        return false;
    out = value;
    return true;
}

void LineReader::Append(const char* data, std::size_t size) {
    // Still inside a dropped line: bytes up to its newline are passed over, and what follows
    // starts a new line. The buffer is empty all this while.
    if (m_skipping) {
        const auto* newline = static_cast<const char*>(std::memchr(data, '\n', size));
        if (!newline)
            return;
        m_skipping = false;
        size -= static_cast<std::size_t>(newline + 1 - data);
        data = newline + 1;
    }
    // The lines already taken go once per arrival rather than once per
    // line, so that many short lines arriving together cost their length
    // and not its square.
    m_buffer.erase(0, m_start);
    // m_scanned is never behind m_start, so this cannot wrap below zero.
    m_scanned -= m_start;
    m_start = 0;
    m_buffer.append(data, size);
}

LineReader::Result LineReader::Next(std::string& line) {
    // The search resumes where the last one ended, so a long line arriving in small pieces is not
    // scanned from its beginning each time.
    const std::size_t newline = m_buffer.find('\n', m_scanned);
    if (newline == std::string::npos) {
        m_scanned = m_buffer.size();
        if (m_buffer.size() - m_start <= kMaxLineLength)
            return Result::kNeedMore;
        // No newline was found after m_start, so all that is let go is the unfinished line and
        // lines already taken.
        m_buffer.clear();
        m_start = m_scanned = 0;
        m_skipping = true;
        return Result::kTooLong;
    }
    // Here the newline has already arrived, so an overlong line is passed over at once without
    // m_skipping, and `line` keeps its old content.
    const bool tooLong = newline - m_start > kMaxLineLength;
    if (!tooLong)
        line.assign(m_buffer, m_start, newline - m_start);
    m_start = m_scanned = newline + 1;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = m_scanned = 0;
    }
    return tooLong ? Result::kTooLong : Result::kLine;
}

std::string HexText(const unsigned char* bytes, std::size_t size) {
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0xF];
    }
    return out;
}

void Wipe(void* data, std::size_t size) {
    // Written through a volatile pointer: the compiler may not drop stores
    // to memory that is about to go.
    volatile auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

bool TokensEqual(std::string_view expected, std::string_view presented) {
    if (expected.empty() || expected.size() != presented.size())
        return false;
    // Differing bits gather here with no early exit; equal bytes add nothing, so zero at the end
    // means that all bytes matched.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ presented[i]);
    return difference == 0;
}

std::string ScriptStringLiteral(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += text[i];
        } else if (byte < 0x20 || byte == 0x7F) {
            // A \x escape takes exactly two digits, so a digit or letter after it in the text is
            // not drawn in: a newline becomes \x0A.
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        } else if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029. Other sequences
            // beginning with E2 are copied unchanged.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += text[i];
        }
    }
    out += '"';
    return out;
}

bool IsWebAddress(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(colon, 3) != "://")
        return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme == "http" || scheme == "https";
}

} // namespace engine
