/*
 * Reflects the view fields that scene files set; spawning fills the private ones.
 */
#include "net/network_view.h"

#include "reflect/reflect.h"

namespace engine::net {

REFLECT(NetworkView) { t.field("viewID", &NetworkView::viewID).field("observed", &NetworkView::observed); }

}  // namespace engine::net
