#pragma once
// What every benchmark measures with: one timing and the median of several.
#include <QElapsedTimer>
#include <QList>
#include <algorithm>

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Fn>
double timed(Fn fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e9;
}
