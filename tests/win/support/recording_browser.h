// The user's browser of the test prefix, replaced by a script that writes
// down every address the shell hands it (record-browser.sh, beside the test
// executable) in the test run's Wine prefix, so that a test reads exactly
// what a browser would have opened.
#pragma once

#include <string>
#include <vector>

namespace wintest {

// Makes the script the prefix's browser and forgets what it wrote before.
// False when the setting could not be written.
bool UseRecordingBrowser();
// Forgets the addresses written so far.
void ForgetOpenedUrls();
// The addresses the browser was asked to open, in order.
std::vector<std::string> OpenedUrls();

} // namespace wintest
