/*
 * Prefixes each message and ends its line for the debugger output.
 */
#include "engine_log.h"

#include <windows.h>

void LogEngine(const std::string& text) {
    OutputDebugStringA(("TavemoKelvarn page engine: " + text + "\n").c_str());
}
