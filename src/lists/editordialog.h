#pragma once
#include <QDialog>
#include <functional>

class Dataset;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

// A modal editor bound to the current row of a shared dataset. The opener puts the
// dataset into insert or edit state, chooses the mode and destroys the dialog after.
// "确定" posts and starts a new empty row at once; "保存" posts and closes; every close
// cancels what is not posted.
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };
    // Where "添加" puts the new row: after the last row, or at the current one.
    enum class NewRow { Append, Insert };

    EditorDialog(Dataset *dataset, const QString &caption, QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // The one fixed text a failed post shows, per button.
    void setFailureMessages(const QString &confirm, const QString &save);

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *fieldsArea() const { return m_fields; }
    Dataset *dataset() const { return m_dataset; }

    void confirm(); // "确定"
    void save();    // "保存"

    // The opener protocol: insert ("添加") or edit ("修改") state, create, mode,
    // presets in add mode, modal showing, destruction.
    static void open(Dataset &dataset, Mode mode, const std::function<EditorDialog *()> &create,
                     const std::function<void()> &presets = {}, NewRow newRow = NewRow::Append);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Runs after "确定" has started the next empty row.
    virtual void nextRowStarted() {}
    // Runs after a row was posted, on that row.
    virtual void rowPosted() {}
    // Buttons never take Enter: only the editor's own Enter rules apply.
    void finishLayout();

private:
    // Posts the row; on a refusal shows why and returns false.
    bool post(const QString &fixedFailure);

    Dataset *m_dataset;
    Mode m_mode = Mode::Add;
    QString m_confirmFailure = QStringLiteral("日期格式不对");
    QString m_saveFailure = QStringLiteral("日期格式不对");
    QWidget *m_fields;
    QPushButton *m_confirm;
    QPushButton *m_save;
    QPushButton *m_cancel;
};
