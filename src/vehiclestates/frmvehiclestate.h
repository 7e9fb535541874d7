#pragma once
#include <QDialog>

class Connection;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class RegisterWindow;
class Dataset;

// "车辆状态": one vehicle's state history and a change to a new state, dated and with a note.
// The change is asked for once more before it is written; a scrapped vehicle stays scrapped.
class frmvehiclestate : public QDialog {
    Q_OBJECT
public:
    frmvehiclestate(Connection &connection, const QString &plate, QWidget *parent = nullptr);

    QComboBox *stateBox() const { return m_state; }
    QDateEdit *dateEdit() const { return m_date; }
    QLineEdit *noteEdit() const { return m_note; }
    QLineEdit *clerkEdit() const { return m_clerk; }
    QTableWidget *history() const { return m_history; }
    QPushButton *changeButton() const { return m_change; }

signals:
    void changed();

private:
    void showHistory();
    void change();

    Connection &m_connection;
    QString m_plate;
    QComboBox *m_state;
    QDateEdit *m_date;
    QLineEdit *m_note;
    QLineEdit *m_clerk;
    QTableWidget *m_history;
    QPushButton *m_change;
};

namespace vehiclestate {
// Told whenever a vehicle's state was changed on this desk.
class Changes : public QObject {
    Q_OBJECT
public:
    static Changes &instance();
    void notify() { emit changed(); }

signals:
    void changed();
};

// Adds "状态变更…" to the vehicle register for the vehicle of its current row, and marks the
// rows of vehicles not in use (grey, with their state in the line below the grid).
void addStateButton(RegisterWindow &window, Connection &connection, Dataset &vehicles);
}
