// Any cell a reader can deliver, converted for a column of every kind as the import does:
// a value of the column's kind or a problem that says why, never anything else.
#include "fuzzcells.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1000000)
        return 0;
    for (const QVariant &cell : fuzzing::cellsOf(data, size))
        if (const char *fault = fuzzing::conversionFault(cell))
            fuzzing::fail(fault);
    return 0;
}
