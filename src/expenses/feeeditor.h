#pragma once
#include "editordialog.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

class DbComboBox;
class EnterChain;
class frmdata;
struct FeeKindInfo;

// The editor dialog of one expense kind, built from the kind's row in the kinds table:
// its fields bound to the kind's shared dataset, the plate list, the Enter chain and
// the total the kind computes.
class FeeEditor : public EditorDialog {
    Q_OBJECT
public:
    FeeEditor(const FeeKindInfo &kind, frmdata &data, QWidget *parent = nullptr);

    const FeeKindInfo &kind() const { return m_kind; }
    // The control bound to a column; null when the kind has no such field.
    QWidget *control(const QString &column) const { return m_controls.value(column); }
    DbComboBox *plate() const;
    QList<QWidget *> fieldsInTabOrder() const;

protected:
    void nextRowStarted() override;

private:
    void layOutRows();
    void computeTotal();

    const FeeKindInfo &m_kind;
    frmdata &m_data;
    QHash<QString, QWidget *> m_controls;
};

// The repair editor: a parts table of ten lines beside the right-hand column.
class frmfeefixadd : public FeeEditor {
    Q_OBJECT
public:
    explicit frmfeefixadd(frmdata &data, QWidget *parent = nullptr);

protected:
    // A repair that names a maintenance item of the vehicle may complete it.
    void rowPosted() override;
};
