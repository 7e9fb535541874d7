#pragma once
#include "importer.h"

#include <QDialog>
#include <functional>
#include <memory>

class Connection;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The import window: the chosen file's first rows under a drop-down per column that says
// where the column goes, the checks' report, and the import itself with a progress bar
// and "取消". Nothing is written before "导入" and the user's yes.
class frmimport : public QDialog {
    Q_OBJECT
public:
    // written runs after rows went in, so that the windows showing the target reload.
    frmimport(Connection &connection, ImportTarget target, std::function<void()> written, QWidget *parent = nullptr);
    ~frmimport() override;

    // Reads the file's first rows into the preview; false (with the message shown) when it cannot be read.
    bool openFile(const QString &path);

    // The preview shows this many rows under the titles.
    static constexpr int PreviewRows = 50;

    QComboBox *sheetBox() const { return m_sheet; }
    QComboBox *encodingBox() const { return m_encoding; }
    QSpinBox *headerBox() const { return m_header; }
    QTableWidget *preview() const { return m_preview; }
    // The drop-down of a sheet column: "（不导入）" or the target column's title.
    QComboBox *mappingBox(int sheetColumn) const;
    QCheckBox *unknownPlatesBox() const { return m_unknownPlates; }
    QCheckBox *duplicatesBox() const { return m_duplicates; }
    // Vehicle register: include vehicles whose plate is registered already.
    QCheckBox *registeredBox() const { return m_registered; }
    QPlainTextEdit *reportView() const { return m_report; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *saveReportButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    const Importer &importer() const { return m_importer; }

    void checkRows();
    void importRows();
    void saveReport();

protected:
    void reject() override;

private:
    void loadPreview();
    void showPreview();
    QList<int> mapping() const;
    void invalidate();
    bool runCheck(); // false when the check failed or was cancelled
    // Runs the work in a job on a connection of its own while the window shows its progress
    // and answers "取消"; returns once it has ended, with the job to ask how.
    std::unique_ptr<Job> runJob(const std::function<void(Job::Control &)> &work, const Job::Opener &opener);
    void progress(qint64 done, qint64 total);
    void setRunning(bool running);
    ImportOptions options() const;

    Connection &m_connection;
    Importer m_importer;
    std::function<void()> m_written;
    QString m_path;
    sheets::Info m_info;
    QList<sheets::Row> m_head; // the first rows, for the titles and the preview
    int m_headerIndex = 0;     // in m_head
    QList<int> m_mapping;      // per sheet column
    bool m_checked = false;
    bool m_running = false;
    Job *m_job = nullptr; // the check or the import while it runs

    QLabel *m_file;
    QComboBox *m_sheet;
    QComboBox *m_encoding;
    QLabel *m_detected;
    QSpinBox *m_header;
    QTableWidget *m_preview;
    QCheckBox *m_unknownPlates;
    QCheckBox *m_duplicates;
    QCheckBox *m_registered;
    QPlainTextEdit *m_report;
    QProgressBar *m_progress;
    QPushButton *m_check;
    QPushButton *m_import;
    QPushButton *m_save;
    QPushButton *m_cancel;
};
