/*
 * Searches a chain of tables from the given map towards the root; the earliest matching entry
 * wins, and null means none matched.
 */
#include "message_map.h"

namespace msgmap {

const Entry* FindMessage(const Map* map, UINT message) {
    for (; map; map = map->base ? map->base() : nullptr) {
        for (const Entry* e = map->entries; e->thunk; ++e) {
            // WM_COMMAND entries also need their code and id compared, so only FindCommand returns
            // them.
            if (e->message == message && message != WM_COMMAND)
                return e;
        }
    }
    return nullptr;
}

const Entry* FindCommand(const Map* map, UINT message, UINT code, UINT id) {
    for (; map; map = map->base ? map->base() : nullptr) {
        for (const Entry* e = map->entries; e->thunk; ++e) {
            if (e->message == message && e->code == code && id >= e->firstId && id <= e->lastId)
                return e;
        }
    }
    return nullptr;
}

} // namespace msgmap
