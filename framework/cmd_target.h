// An object that receives commands through its message map.
#pragma once

#include "message_map.h"
#include "object.h"

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of the command `id` with notification `code`; TRUE
    // when the map chain has one.
    virtual BOOL OnCmdMsg(UINT id, int code);

protected:
    static const msgmap::Map* GetThisMessageMap();
    virtual const msgmap::Map* GetMessageMap() const;
    // Runs the command entry matching the current message, if any.
    bool DispatchCommand(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                         LRESULT& result);
};
