#pragma once
#include "editordialog.h"

#include <QHash>

class frmdata;

// The driver editor: white, edits drawn with a bottom line only, Enter moving through
// every control, the résumé included.
class frmdriversadd : public EditorDialog {
    Q_OBJECT
public:
    explicit frmdriversadd(frmdata &data, QWidget *parent = nullptr);
    QWidget *control(const QString &column) const { return m_controls.value(column); }

private:
    QHash<QString, QWidget *> m_controls;
};
