#pragma once
#include <QDialog>

class QListWidget;

// "导入数据…" of the main menu: asks which list the rows go into.
class frmimporttarget : public QDialog {
    Q_OBJECT
public:
    explicit frmimporttarget(QWidget *parent = nullptr);

    // The lists rows can be brought into: the two registers, then the nine expense kinds.
    static QStringList targets();

    QListWidget *list() const { return m_list; }
    QString chosen() const;

signals:
    // After "确定", with the list's title.
    void targetChosen(const QString &title);

private:
    QListWidget *m_list;
};
