// Any bytes as an .xlsx workbook: rows or a clear error.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::readWorkbook(fuzzing::asFile(data, size, ".xlsx"), sheets::readXlsx);
    return 0;
}
