#pragma once
#include "editordialog.h"

#include <QHash>

class frmdata;

// The accident editor: fields at the left, three tall buttons in a column at the right.
// Enter moves nowhere; the memos take new lines.
class frmaccidentadd : public EditorDialog {
    Q_OBJECT
public:
    explicit frmaccidentadd(frmdata &data, QWidget *parent = nullptr);
    QWidget *control(const QString &column) const { return m_controls.value(column); }

private:
    QHash<QString, QWidget *> m_controls;
};
