#pragma once

// The fake server lives in the fakes library, shared with the simulated counter; tests keep naming it here.
#include "fakes/fake_product_routes.h"

namespace velmora::testing {
using namespace velmora::fakes;
} // namespace velmora::testing
