/*
 * Proposes the next row number of a numbered list, and counts rows already posted.
 */
#include "sequence.h"
#include "dataset.h"

QString SequenceNumber(int postedRows)
{
    const int n = postedRows + 1;
    return n > 9 ? QString::number(n) : QStringLiteral("0") + QString::number(n);
}

int PostedRows(const Dataset &dataset)
{
    return dataset.recordCount() - (dataset.state() == Dataset::State::Insert ? 1 : 0);
}
