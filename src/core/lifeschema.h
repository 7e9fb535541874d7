#pragma once
#include "schemaupgrade.h"

#include <vector>

// The tables of a vehicle's life beside its costs: the traffic violations and the history of
// its state (在用 / 停用 / 报废), with their indexes, as upgrade steps.
namespace lifeschema {
std::vector<schemaupgrade::Step> steps();
}
