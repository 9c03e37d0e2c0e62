// The waits the two ends of the engine keep with each other, named once:
// the engine's rule for replacing a stuck owner of the profile is built on
// how long its programs wait for it, and each end must hold the other's.
#pragma once

namespace engine {

// A running engine that has not answered its program's ping for this long
// counts as one that died: the program replaces it. An engine that owns the
// profile is allowed as long by an engine that asks it to draw for a copy.
inline constexpr unsigned kAnswerLimitMs = 10000;
// What an engine that asked a stuck owner needs after the owner's limit:
// to end it, take the profile and prove the token.
inline constexpr unsigned kTakeOverMs = 5000;
// How long the program waits for an engine it started to prove the token:
// long enough for that engine to replace an owner that answers nobody.
inline constexpr unsigned kAdmitTimeoutMs = kAnswerLimitMs + kTakeOverMs;
// How long the program waits for the engine the start script left waiting;
// it starts its own after that.
inline constexpr unsigned kAdoptTimeoutMs = 3000;

} // namespace engine
