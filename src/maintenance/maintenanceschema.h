#pragma once
#include "schemaupgrade.h"

#include <vector>

// The tables of the maintenance plans: the items with their intervals (delivered with the
// common ones), each vehicle's plan rows, the services done and the odometer readings typed
// in the plan window; and the index the odometer reading is taken from the trips by.
namespace maintenance {

std::vector<schemaupgrade::Step> schemaSteps();
// Added later, at the end of the list: the trips by start date with the plate and the end
// reading, from which the average daily distances of the whole fleet are read without the rows.
std::vector<schemaupgrade::Step> laterSteps();

} // namespace maintenance
