/*
 * Provides a modal editor for the current row of a dataset, with a field area over three buttons.
 * Add mode shows only "确定", Edit mode only "保存". Both post the row: "确定" then appends the next
 * empty row and calls nextRowStarted, while "保存" accepts. done cancels the dataset on every close.
 * open sets the dataset state before creating the dialog, undoes it if creation throws, applies
 * presets in add mode, runs the dialog and deletes it.
 */
#include "editordialog.h"
#include "dataset.h"
#include "dberror.h"
#include "prompts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

EditorDialog::EditorDialog(Dataset *dataset, const QString &caption, QWidget *parent)
    : QDialog(parent), m_dataset(dataset)
{
    setWindowTitle(caption);
    m_fields = new QWidget(this);
    m_confirm = new QPushButton(QStringLiteral("确定"), this);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_confirm, &QPushButton::clicked, this, &EditorDialog::confirm);
    connect(m_save, &QPushButton::clicked, this, &EditorDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // New dialogs start in add mode; open sets the real mode.
    setMode(Mode::Add);
}

void EditorDialog::finishLayout()
{
    // Covers every button among the descendants, including those placed in the fields area.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void EditorDialog::setMode(Mode mode)
{
    m_mode = mode;
    m_confirm->setVisible(mode == Mode::Add);
    m_save->setVisible(mode == Mode::Edit);
}

void EditorDialog::setFailureMessages(const QString &confirm, const QString &save)
{
    m_confirmFailure = confirm;
    m_saveFailure = save;
}

bool EditorDialog::post(const QString &fixedFailure)
{
    try {
        // rowPosted runs only after a successful post.
        m_dataset->post();
        rowPosted();
        return true;
    } catch (const DbError &e) {
        // The fixed text is for the user's own input; another desk or the database says why.
        const QString refusal = e.refusalText();
        // The refusal text from the error wins; the fixed text is the fallback.
        prompts::plain(refusal.isEmpty() ? fixedFailure : refusal);
        // The copy now shows the row as it stands: there is nothing left to save.
        if (e.kind() == DbError::Kind::Conflict)
            reject();
        return false;
    }
}

void EditorDialog::confirm()
{
    if (!post(m_confirmFailure))
        return;
    // The next row starts only after a successful post.
    prompts::guarded([this] {
        m_dataset->append();
        nextRowStarted();
    });
}

void EditorDialog::save()
{
    if (post(m_saveFailure))
        accept();
}

void EditorDialog::keyPressEvent(QKeyEvent *event)
{
    // An editor is left through its own buttons: Esc would drop the typed row.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditorDialog::done(int result)
{
    // Every close, whatever the route, drops what is not posted.
    m_dataset->cancel();
    // This covers accept, reject and the window closing alike.
    QDialog::done(result);
}

void EditorDialog::open(Dataset &dataset, Mode mode, const std::function<EditorDialog *()> &create,
                        const std::function<void()> &presets, NewRow newRow)
{
    // The state is set before the dialog exists, so its controls bind to the row being edited.
    if (mode == Mode::Add && newRow == NewRow::Insert)
        dataset.insert();
    else if (mode == Mode::Add)
        dataset.append();
    else
        dataset.edit();
    EditorDialog *dialog = nullptr;
    try {
        dialog = create();
    } catch (...) {
        // Undoes the state set above when the dialog cannot be built.
        dataset.cancel();
        throw;
    }
    dialog->setMode(mode);
    dialog->finishLayout();
    // Presets run after layout, on the new row.
    if (mode == Mode::Add && presets)
        presets();
    dialog->exec();
    // By the time exec returns, done has already cancelled whatever was not posted.
    delete dialog;
}
