#pragma once
#include <QColor>

// The fixed colour of an expense kind in every chart (tab order).
inline QColor kindColour(int kind)
{
    static const QColor colours[] = {QColor(0x4E, 0x79, 0xA7), QColor(0xF2, 0x8E, 0x2B), QColor(0x76, 0xB7, 0xB2),
                                     QColor(0x59, 0xA1, 0x4F), QColor(0xED, 0xC9, 0x48), QColor(0xE1, 0x57, 0x59),
                                     QColor(0xB0, 0x7A, 0xA1), QColor(0xFF, 0x9D, 0xA7), QColor(0x9C, 0x75, 0x5F)};
    return colours[kind % 9];
}

// The traffic fines' colour beside the kinds.
inline QColor finesColour()
{
    return QColor(0x6B, 0x6B, 0x6B);
}
