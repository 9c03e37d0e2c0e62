// What the portal view tells the window that holds it: the view knows its
// owner only through this.
#pragma once

#include "framework/cstring.h"

class CPortalOwner {
public:
    // The player picked a server: the game opens on `strUrl`. Returns 0.
    virtual int OpenGameWindow(CString strUrl) = 0;
    // The portal shows a page.
    virtual void OnPortalShown() = 0;

protected:
    // Never deleted through this interface.
    ~CPortalOwner() = default;
};
