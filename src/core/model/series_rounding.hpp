// The two roundings of the sample series done in integers on the field texts: the same doubles
// as round_to on the parsed values, without its cost, and the exact routine on exact ties.
#pragma once

#include "core/model/plain_decimal.hpp"

namespace nivaro {

// round_to(hours, 2), where `hours` is the elapsed field's value divided by 3600.
double elapsed_hours_rounded(const PlainDecimal& seconds, double hours);

// round_to(fraction * 100.0, 0), where `fraction` is the heater field's value.
double heater_percent_rounded(const PlainDecimal& heater, double fraction);

}  // namespace nivaro
