// Any bytes as an .xls file (a compound file or a bare worksheet stream): rows or a clear error.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::readWorkbook(fuzzing::asFile(data, size, ".xls"), sheets::readXls);
    return 0;
}
