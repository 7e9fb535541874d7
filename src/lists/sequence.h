#pragma once
#include <QString>

class Dataset;

// The number proposed for a new row of a numbered list: the rows already posted plus one,
// with a "0" in front below 10 ("01" … "09", "10", …). It follows the count, not the
// highest number present, so a number can come again after a delete.
QString SequenceNumber(int postedRows);

// The rows of a dataset already posted: a pending new row does not count.
int PostedRows(const Dataset &dataset);
