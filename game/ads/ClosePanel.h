// The close control of the ad manager's reward and failure panels: switches its panel off.
#pragma once

#include "hl/engine.h"

namespace haulage {

class ClosePanel : public hl::Script {
 public:
  hl::Ref<hl::GameObject> panel;  // the panel the button closes
  void Close();
};

}  // namespace haulage
