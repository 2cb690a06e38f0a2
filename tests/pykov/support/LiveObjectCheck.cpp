// Installs the live-object check of the model tests in every test program of
// this namespace.

#include "model/support/LiveObjectCheck.h"

namespace {
const bool installed = test::installLiveObjectCheck();
}  // namespace
