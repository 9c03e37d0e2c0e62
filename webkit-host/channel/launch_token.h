// The per-launch token the control hands over in the host's environment.
#pragma once

#include <string>

// The value of the environment variable `name`, taken out of the process:
// the variable is unset, and its bytes in the environment area the process
// started with are overwritten, so that nobody reading that area later (the
// process's environment as the system shows it to the user's other
// programs) finds the token there. Empty when it is not set.
std::string TakeLaunchToken(const char* name);

// Overwrites the token's bytes once it is no longer needed.
void ForgetLaunchToken(std::string& token);
