// Any bytes as a CSV text, in each encoding: rows or a clear error.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const sheets::Encoding encoding : {sheets::Encoding::Automatic, sheets::Encoding::Gb18030}) {
        int count = 0;
        try {
            const sheets::Info info = sheets::readCsv(bytes, encoding, fuzzing::checkingSink(count));
            if (info.delimiter != u',' && info.delimiter != u'\t')
                fuzzing::fail("a delimiter other than comma or tab");
        } catch (const sheets::Error &e) {
            fuzzing::checkError(e);
        }
    }
    return 0;
}
