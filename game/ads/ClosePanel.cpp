/*
 * Deactivates the panel object held in its registered field; nothing is destroyed.
 */
#include "ads/ClosePanel.h"

#include "hl/reflect.h"

namespace haulage {

void ClosePanel::Close() { panel->set_active(false); }

HAULAGE_REGISTER(ClosePanel, t) {
  t.field("panel", &ClosePanel::panel);
  t.method("Close", &ClosePanel::Close);
}

}  // namespace haulage
