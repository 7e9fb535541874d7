/*
 * Tire brand dialog over the table ltcp. It holds a grid, a bar of four buttons found again by
 * their captions, and an EditorPanel that floats over the grid while PanelEditor drives the add,
 * delete and modify edits. The table opens when the dialog is shown. Each new record, including
 * each further one of continuous entry, gets a proposed number from the rows already posted. The
 * dialog has a fixed size and position, and the panel is recentred on that size.
 */
#include "frmltcp.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "editorpanel.h"
#include "enterchain.h"
#include "prompts.h"
#include "sequence.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

frmltcp::frmltcp(frmdata &data, QWidget *parent)
    : QDialog(parent), tbl1(&data.adoConn, QStringLiteral("tbl1")), ds1(&tbl1, false)
{
    setWindowTitle(QStringLiteral("轮胎厂牌"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    tbl1.setTable(QStringLiteral("ltcp"));

    m_grid = new DataGrid(&ds1, this);
    m_grid->setColumns({GridColumn(QStringLiteral("序号"), {}, 60), GridColumn(QStringLiteral("轮胎厂牌"), {}, 160),
                        GridColumn(QStringLiteral("备注"), {}, 220)});
    m_grid->setBanding(Qt::white);

    m_bar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addStretch();
    for (const QString &caption : {QStringLiteral("添加"), QStringLiteral("删除"), QStringLiteral("修改"),
                                   QStringLiteral("退出")}) {
        auto *b = new QPushButton(caption, m_bar);
        // The object name is the caption, which is what button() searches for. Renaming a caption
        // therefore changes every lookup below.
        b->setObjectName(caption);
        b->setMinimumWidth(80);
        bar->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_bar);

    // The panel floats over the grid, outside the layout.
    m_panel = new EditorPanel(this);
    auto *fields = addFieldGrid(m_panel);
    m_number = new DbEdit(m_panel);
    m_number->bind(&ds1, QStringLiteral("序号"));
    m_number->setFixedWidth(60);
    m_brand = new DbEdit(m_panel);
    m_brand->bind(&ds1, QStringLiteral("轮胎厂牌"));
    m_brand->setMinimumWidth(150);
    m_remark = new DbEdit(m_panel);
    m_remark->bind(&ds1, QStringLiteral("备注"));
    fields->addWidget(new QLabel(QStringLiteral("编号："), m_panel), 0, 0, Qt::AlignRight);
    fields->addWidget(m_number, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("轮胎厂牌："), m_panel), 0, 2, Qt::AlignRight);
    fields->addWidget(m_brand, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("备注："), m_panel), 1, 0, Qt::AlignRight);
    fields->addWidget(m_remark, 1, 1, 1, 3);
    const auto [confirm, cancel] = addConfirmRow(fields, 2, 4, m_panel);
    m_panel->adjustSize();

    // Only the Enter chain and the buttons' own clicks act; no default button.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Tab goes from number to brand, to confirm, to cancel, and then to remark. Enter follows its
    // own chain instead.
    setTabOrder(m_number, m_brand);
    setTabOrder(m_brand, confirm);
    setTabOrder(confirm, cancel);
    setTabOrder(cancel, m_remark);
    auto *enter = new EnterChain(this);
    // The Enter chain covers the three edits and ends at confirm.
    enter->chain({m_number, m_brand, m_remark}, confirm);

    m_editor = new PanelEditor(&tbl1, m_panel, this);
    // The grid and the button bar are disabled while the panel edits, so the current row cannot be
    // changed under the editor.
    m_editor->setDisabledWhileEditing({m_grid, m_bar});
    // Focus starts in the brand, because the number is already proposed.
    m_editor->setFirstField(m_brand);
    // Both a fresh add and each further record of continuous entry get a proposed number.
    m_editor->setDefaults([this] { proposeNumber(); });
    m_editor->setContinued([this] { proposeNumber(); });

    m_editor->connectButtons(button(QStringLiteral("添加")), button(QStringLiteral("删除")), button(QStringLiteral("修改")));
    connect(button(QStringLiteral("退出")), &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->confirm(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->cancelEdit(); }); });

    // The size is fixed, so resizeEvent centres the panel once for 480 by 340.
    setFixedSize(480, 340);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred across the primary screen with the half pixel rounded. A 1920-wide screen gives
    // (1920 - 480) / 2 = 720. The top edge is always at 93.
    move(int(std::nearbyint((screen.width() - width()) / 2.0)), 93);
}

QPushButton *frmltcp::button(const QString &caption) const
{
    // Returns null when no button carries that caption as its object name.
    return findChild<QPushButton *>(caption);
}

void frmltcp::proposeNumber()
{
    // The number is only a proposal taken from the posted rows of tbl1. The user can still
    // overwrite it in the bound number edit.
    tbl1.fieldByName(QStringLiteral("序号")).setValue(SequenceNumber(PostedRows(tbl1)));
}

void frmltcp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The table opens on the first show only. A later show keeps its rows and current record.
    prompts::guarded([this] {
        if (!tbl1.isOpen())
            tbl1.open();
    });
    // Every show puts focus on 添加. Since there is no default button, Enter acts only where the
    // chain says.
    button(QStringLiteral("添加"))->setFocus();
}

void frmltcp::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The panel is centred on the frame size, which includes the window frame, and not on the
    // client area.
    PanelEditor::recentre(m_panel, frameGeometry().size());
}
