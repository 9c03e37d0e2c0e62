// The desktop shortcut that lets the player start the launcher again.
#pragma once

// Writes "<desktop>\TavemoKelvarn.lnk" with the running executable as its only
// setting, over any file of that name (under Wine, when a start script
// started the program and names itself in TK_START_SCRIPT, the script is
// the target, with the executable's icon), and asks the shell to pin it to the
// Start menu. Reports nothing. Leaves the thread's COM state as it found it.
// When the desktop folder cannot be determined or the shortcut's full path
// would not fit in MAX_PATH, nothing is written or pinned.
void CreateDesktopShortcut();
