// Installs the live-object check in every model test program.

#include "model/support/LiveObjectCheck.h"

namespace {
const bool installed = test::installLiveObjectCheck();
}  // namespace
