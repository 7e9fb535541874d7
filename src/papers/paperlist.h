#pragma once
#include "paperstore.h"

#include <QGroupBox>

class Connection;
class Dataset;
class EditorDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The papers of one record as a list of thumbnails (a picture's own, a PDF's first page, the
// file's icon otherwise), with buttons to add (or files dropped on it), open with the
// desktop's viewer and remove. Adding reads and stores the files off the user-interface
// thread; the list is read again when it is done.
class PaperList : public QGroupBox {
    Q_OBJECT
public:
    explicit PaperList(Connection &connection, QWidget *parent = nullptr);
    ~PaperList() override;

    // The record whose papers are shown; an owner without a key (a record not yet saved)
    // shows nothing and takes nothing.
    void setOwner(const papers::Owner &owner);
    papers::Owner owner() const { return m_owner; }
    void reload();

    QListWidget *view() const { return m_view; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *removeButton() const { return m_remove; }
    // The papers shown, in their order.
    const std::vector<papers::Paper> &shown() const { return m_papers; }

    // Stores the files for the record (as the add button and a drop do); files beyond the
    // limit are refused with a message, the others added together.
    void addFiles(const QStringList &paths);

signals:
    // After papers were added or removed here.
    void changed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void chooseFiles();
    void openCurrent();
    void removeCurrent();
    void updateButtons();
    const papers::Paper *current() const;

    Connection &m_connection;
    papers::Owner m_owner;
    std::vector<papers::Paper> m_papers;
    QListWidget *m_view;
    QLabel *m_note;
    QPushButton *m_add;
    QPushButton *m_open;
    QPushButton *m_remove;
    bool m_adding = false;
    bool m_missing = false; // the database lacks the papers' tables
};

namespace papers {
// Puts a record editor's papers below its fields: the record the editor edits, named by kind
// and by the key column's value (by the row's identity when keyColumn is empty). A record
// being added takes papers once it is saved and opened again.
PaperList *addToEditor(EditorDialog *editor, const QString &kind, const QString &keyColumn = QString());
// A record of the dataset deleted takes its papers with it. For records named by their row
// identity, which the file may give again to the next new record.
void removeWithRecords(Dataset &records, const QString &kind);
} // namespace papers
