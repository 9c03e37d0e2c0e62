// The line protocol between a browser control and the out-of-process page
// engine that draws for it. Free of any platform header: both ends build it.
//
// A line is a verb and its arguments, each separated by one space and ended
// by a newline. Arguments are escaped so that no text inside one (a URL, a
// script, a page's link) can end a line or start another argument: every
// byte below 0x21, '%' and 0x7F become %XX. An empty argument is simply
// nothing between two separators.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A longer line is dropped by the reader; the lines after it still count.
inline constexpr std::size_t kMaxLineLength = 256 * 1024;
// The longest URL or text an event may carry whole: escaping at most
// triples it, and the line still fits with its verb and view id.
inline constexpr std::size_t kMaxTextLength = (kMaxLineLength - 1024) / 3;

struct Message {
    std::string verb;
    std::vector<std::string> args;
};

// A verb and its number of arguments. A view's verb names the view in its
// first argument (counted in the arity): one engine draws every view of
// the program, and each view's lines carry its id.
struct Verb {
    const char* name;
    std::size_t arity;
    bool toView;
};

// View ids are chosen by the control, from 1 up.
inline constexpr long long kMaxViewId = 0x7FFFFFFF;
// The serials of a view's commits, from 1 up.
inline constexpr long long kMaxSerial = 999999999999999999;

// What the control asks of the engine.
inline constexpr Verb kCommands[] = {
    {"open", 1, true},  // a new view, with nothing in it yet
    {"close", 1, true}, // the view ends
    {"embed", 2, true}, // X window to live in
    {"place", 5, true}, // x y width height, in that window's client pixels
    {"show", 1, true},
    {"hide", 1, true},
    {"navigate", 2, true}, // URL
    {"stop", 1, true},
    // Serial: the page reported as committed with that serial may go on,
    // unless a stop came first. A go names the one commit it answers: one
    // that comes late, twice, or for a commit given up lets nothing else
    // through.
    {"go", 2, true},
    {"reload", 1, true},
    // The view's page is not needed until the view is navigated again: the
    // engine lets go of the page and of its renderer, telling nothing of
    // either, and keeps a renderer that already runs for another view
    // ready to load the next page at once.
    {"release", 1, true},
    {"silent", 2, true},    // 1: no script dialogs, 0: dialogs as usual
    {"muted", 2, true},     // 1: the page is not heard, 0: it is
    {"hostflags", 2, true}, // the host's presentation flags, decimal
    {"script", 2, true},    // a small script run on the current document
    // 1: the page may take the whole screen, the host's window following
    // it; 0 (as a new view starts): a request is refused.
    {"fullscreen", 2, true},
    {"blur", 1, true}, // give the keyboard back to the host window
    // A click on the host window's own surface, which moves no focus: the
    // view takes back the keyboard the window system took, if it had it.
    {"refocus", 1, true},
    // Draw the page again: the host window moved, and its window system
    // may have painted over the view doing so.
    {"redraw", 1, true},
    // A pointer event the host's window system took for the view: kind
    // (move, down, up, wheel, leave), x, y in the view, the button (1 left,
    // 2 middle, 3 right) or the wheel's turn (+1 away from the user, -1
    // towards), and the held keys and buttons (kMouseState* bits).
    {"mouse", 6, true},
    // Empty the memory and disk caches of every view; cookies stay.
    {"purge", 0, false},
    // Say pong: the engine still answers.
    {"ping", 0, false},
    // The run's session cookies, as an engine reported them: put back
    // before any command that follows.
    {"sessioncookies", 1, false},
    {"quit", 0, false},
};

// The lines that open the channel (channel_opening.h), once each and in
// this order, before any other line either way.
inline constexpr Verb kOpening[] = {
    {"hello", 2, false},     // engine: its challenge, its process id
    {"challenge", 2, false}, // control: its challenge, its proof
    {"proof", 1, false},     // engine: its proof
};

// What the engine tells the control.
inline constexpr Verb kEvents[] = {
    // URL, serial: the page's answer is in and it is about to commit; the
    // engine holds it until the control says go with that serial (or
    // stop). Serials are decimal, rising within a view, never reused.
    {"committed", 3, true},
    {"finished", 2, true}, // URL
    // URL, serial: a frame of the page has begun its document, held as the
    // page's own is; URL: it has completed it.
    {"framecommitted", 3, true},
    {"framefinished", 2, true},
    // URL, 1 for the page's own answer or 0 for a frame's: an answer the
    // view does not show (a download, an attachment, a type it cannot
    // show), cancelled unfetched and unsaved. The view keeps its page, and
    // the load of a page's own ends with no other word.
    {"notshown", 3, true},
    {"hover", 2, true},     // link URI, empty when the pointer leaves a link
    {"newwindow", 2, true}, // URL a page wants in a new window
    {"failed", 3, true},    // URL, reason
    {"painted", 1, true},   // the first paint of the page just finished
    // 1: the page took the whole screen, 0: it gave it back.
    {"fullscreen", 2, true},
    {"purged", 0, false}, // the caches asked to be emptied are empty
    {"pong", 0, false},   // the answer to a ping
    // Every session cookie the engine holds, whenever they change: the
    // control keeps them for the next engine.
    {"sessioncookies", 1, false},
};

// Bits of the held-state argument of a mouse command.
inline constexpr int kMouseStateShift = 1;
inline constexpr int kMouseStateControl = 2;
inline constexpr int kMouseStateButton1 = 4;
inline constexpr int kMouseStateButton2 = 8;
inline constexpr int kMouseStateButton3 = 16;

std::string Escape(std::string_view text);
// False when a '%' is not followed by two hexadecimal digits.
bool Unescape(std::string_view text, std::string& out);

// The line for `message`, newline included.
std::string FormatLine(const Message& message);
std::string FormatLine(std::string_view verb, std::initializer_list<std::string_view> args = {});

// Reads one line without its newline. False for anything that is not a
// lowercase verb and well-escaped arguments (raw control bytes included).
bool ParseLine(std::string_view line, Message& out);

// Whether `message` is one of `verbs` with exactly its number of arguments.
bool IsKnown(const Message& message, std::span<const Verb> verbs);
// The verb of `verbs` named `name`, or null.
const Verb* FindVerb(std::string_view name, std::span<const Verb> verbs);
// For a known view's message: takes the view id off its arguments into
// `id`. False, leaving `message` as it was, when it names no view or its id
// is not one.
bool TakeViewId(Message& message, std::span<const Verb> verbs, long long& id);

// Decimal integer in [min, max]; no sign unless min is negative, no spaces.
bool ParseInteger(std::string_view text, long long min, long long max, long long& out);

// Cuts a byte stream into lines. A line longer than kMaxLineLength is
// dropped, never held whole: its bytes are let go up to its newline, and
// the reader goes on with the next line.
class LineReader {
public:
    enum class Result { kLine, kNeedMore, kTooLong };
    void Append(const char* data, std::size_t size);
    // kTooLong once for each line dropped; the next call reads on.
    Result Next(std::string& line);

private:
    std::string m_buffer;
    // Where the first line not yet taken begins.
    std::size_t m_start = 0;
    // How far from there no newline was found.
    std::size_t m_scanned = 0;
    // Within a dropped line: what comes before its newline is let go.
    bool m_skipping = false;
};

// Hexadecimal text of random bytes, the shape of a per-launch token.
std::string HexText(const unsigned char* bytes, std::size_t size);
// Overwrites `size` bytes at `data` in a way no optimiser drops: a secret
// is wiped before its memory goes.
void Wipe(void* data, std::size_t size);
// Compares a presented token with the expected one in a time that does not
// depend on where they differ. An empty expectation admits nothing.
bool TokensEqual(std::string_view expected, std::string_view presented);

// `text` as a double-quoted script string literal: quotes, backslashes,
// control characters and the two script line separators escaped.
std::string ScriptStringLiteral(std::string_view text);

// Whether `url` is an http or https address: the only kind a page's new
// window may open in the user's own browser (never a file, a program or
// another scheme's handler).
bool IsWebAddress(std::string_view url);

} // namespace engine
