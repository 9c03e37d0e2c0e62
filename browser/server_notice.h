// The page the game view shows in place of a game whose server does not
// answer: the system's own words, in the game window's colours, with the
// server's address, while the view keeps trying.
#pragma once

#include <string>

// The whole page for the server at `url`, ready to be written into an
// empty document.
std::wstring UnreachableServerPage(const std::string& url);

// How long the view waits before its `attempt`th try again (1 for the
// first): from two seconds, doubling, to thirty at most.
unsigned RetryDelayMs(unsigned attempt);
