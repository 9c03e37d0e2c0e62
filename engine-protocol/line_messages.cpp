/*
 * Drains a LineReader in a loop: each line taken ends in one callback, either the parsed message
 * or the reason it was dropped.
 */
#include "line_messages.h"

#include <string>
#include <utility>

namespace engine {

void TakeMessages(LineReader& reader, std::span<const Verb> verbs,
                  const std::function<void(Message&&)>& onMessage,
                  const std::function<void(Dropped)>& onDropped) {
    std::string line;
    for (;;) {
        const LineReader::Result result = reader.Next(line);
        if (result == LineReader::Result::kNeedMore)
            return;
        if (result == LineReader::Result::kTooLong) {
            onDropped(Dropped::kTooLong);
            continue;
        }
        // Fresh for each line, so nothing carries over from the line before or from a moved-out
        // message.
        Message message;
        if (ParseLine(line, message) && IsKnown(message, verbs))
            onMessage(std::move(message));
        else
            onDropped(Dropped::kRefused);
    }
}

} // namespace engine
