#pragma once
#include "registerwindow.h"

class QTabWidget;
class RegisterFilterLine;
class frmdata;

// The expense register: every expense of every vehicle, one tab per kind over the
// kind's shared dataset. The buttons act on the active tab.
class frmfeeregister : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmfeeregister(frmdata &data, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // Above the tabs while a tab shows the expense query's rows.
    RegisterFilterLine *filterLine() const { return m_filterLine; }
    // All rows of every kind, sorted by date: undoes what the expense query filtered.
    void reload();

protected:
    int activePage() const override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readLists(int active);

    frmdata &m_data;
    QTabWidget *m_tabs;
    RegisterFilterLine *m_filterLine;
    QWidget *m_frame = nullptr;
    bool m_loaded = false;          // reloaded once at least
    bool m_readAhead = false;       // read while being built, not yet shown
    bool m_opening = false;         // the frame's first showing is under way
    bool m_hiddenByProgram = false; // the next showing of the frame reloads
    Qt::WindowStates m_shownState;  // the frame's state when it was last shown
};
