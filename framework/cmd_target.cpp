/*
 * Turns a command id and notification code into a handler call by searching the object's message
 * map chain, which ends at this class's own empty map.
 */
#include "cmd_target.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const msgmap::Map* CCmdTarget::GetThisMessageMap() {
    static const msgmap::Entry entries[] = {{0, 0, 0, 0, nullptr}};
    static const msgmap::Map map = {nullptr, entries};
    return &map;
}

const msgmap::Map* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchCommand(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                                 LRESULT& result) {
    const msgmap::Entry* entry = msgmap::FindCommand(GetMessageMap(), message, code, id);
    return entry && entry->thunk(this, wParam, lParam, result);
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    LRESULT ignored = 0;
    // Packs the pair as WM_COMMAND carries it, id in the low word and code in the high: id 2 with
    // code 1 gives 0x10002.
    const WPARAM wParam = MAKEWPARAM(id, code);
    return DispatchCommand(WM_COMMAND, static_cast<UINT>(code), id, wParam, 0, ignored);
}
