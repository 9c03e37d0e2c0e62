// Turning the bytes one end of the channel has read into the other end's
// messages. Both ends do it the same way, each with the verbs it accepts and
// its own words for what it drops.
#pragma once

#include "engine_protocol.h"

#include <functional>
#include <span>

namespace engine {

// Why a line was not handed on.
enum class Dropped {
    kTooLong, // longer than kMaxLineLength
    kRefused, // malformed, or not one of the verbs with its number of arguments
};

// Hands each whole line `reader` holds, in order, to `onMessage` when it is
// one of `verbs` with its number of arguments and well escaped, and tells
// `onDropped` why otherwise. One bad line costs that line, never the lines
// after it. Returns when the reader needs more bytes.
void TakeMessages(LineReader& reader, std::span<const Verb> verbs,
                  const std::function<void(Message&&)>& onMessage,
                  const std::function<void(Dropped)>& onDropped);

} // namespace engine
