#pragma once
#include <QDialog>
#include <optional>

#include "version.h"

class QLabel;
class QPushButton;

// "关于本软件": the version record of the program beside a picture; a click on the
// picture's top right corner opens the maker's web address.
class frmabout : public QDialog {
    Q_OBJECT
public:
    // Without a record the fatal message is shown and the program ends.
    explicit frmabout(const std::optional<version::Record> &record = version::program(), QWidget *parent = nullptr);

    // Not shown when the record was missing.
    int exec() override;
    bool failed() const { return m_failed; }

    QLabel *picture;
    QPushButton *clickArea;
    QList<QLabel *> lines; // the eight lines, top to bottom
    QPushButton *okButton;

private:
    bool m_failed = false;
};
