// Opens an address in the user's default browser without holding the
// calling thread: the shell may take seconds to start the browser.
#pragma once

// Returns at once; the browser is started on a thread of the process's pool.
// False when no thread could be had, and nothing is opened then.
bool OpenInDefaultBrowser(const char* url);
