#pragma once
#include "dataset.h"
#include "editordialog.h"

#include <QHash>

class QAction;
class frmdata;

// The violation editor. The driver is offered from 驾驶人员 and, while empty, taken from the
// trip that had the vehicle at the time, once plate and time are given.
class frmviolationadd : public EditorDialog {
    Q_OBJECT
public:
    frmviolationadd(frmdata &data, Dataset &rows, QWidget *parent = nullptr);
    QWidget *control(const QString &column) const { return m_controls.value(column); }
    QAction *allPlates() const { return m_allPlates; }

protected:
    void nextRowStarted() override;

private:
    void proposeDriver();

    frmdata &m_data;
    Dataset &m_rows;
    Dataset m_plates;
    Dataset m_drivers;
    QAction *m_allPlates;
    QHash<QString, QWidget *> m_controls;
};
