// What the page engine's Windows end says about itself goes to the debugger
// output: the program has no console, and a player never reads it.
#pragma once

#include <string>

// Writes one line about the page engine to the debugger output.
void LogEngine(const std::string& text);
