#include "launch_token.h"

#include <cstdlib>
#include <cstring>

std::string TakeLaunchToken(const char* name) {
    char* value = std::getenv(name);
    if (!value)
        return {};
    std::string token = value;
    // unsetenv only takes the entry out of the list of variables: the
    // string itself stays where the system put it at the start, and that
    // is the area the system shows as the process's environment.
    explicit_bzero(value, std::strlen(value));
    unsetenv(name);
    return token;
}

void ForgetLaunchToken(std::string& token) {
    explicit_bzero(token.data(), token.size());
    token.clear();
}
