/*
 * Finds an event's table entry by control id and dispatch id; a derived class's entry hides its
 * base's.
 */
#include "event_sink_map.h"

namespace eventsink {

const Entry* FindEvent(const Map* map, UINT ctrlId, DISPID dispid) {
    for (; map; map = map->base ? map->base() : nullptr) {
        for (const Entry* e = map->entries; e->thunk; ++e) {
            if (e->ctrlId == ctrlId && e->dispid == dispid)
                return e;
        }
    }
    return nullptr;
}

} // namespace eventsink
