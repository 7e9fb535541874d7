/*
 * Builds the "关于本软件" dialog: a fixed-size picture with a borderless button over its top right
 * corner, eight labels filled from the version record, and an OK button. When the record is
 * missing, the constructor shows the fatal message, calls program::end and marks itself failed.
 * The exec override then returns Rejected without showing anything.
 */
#include "frmabout.h"
#include "frmlogo.h"
#include "program.h"
#include "prompts.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

frmabout::frmabout(const std::optional<version::Record> &record, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmabout"));
    setWindowTitle(QStringLiteral("关于本软件"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    picture = new QLabel(this);
    picture->setPixmap(frmLogo::picture());
    picture->setScaledContents(true);
    // The size must be fixed before the click area is placed, because its x (200 − 60 = 140) is
    // taken from the picture's width.
    picture->setFixedSize(200, 260);
    layout->addWidget(picture);
    // The invisible link in the picture's top right corner.
    clickArea = new QPushButton(picture);
    clickArea->setObjectName(QStringLiteral("clickArea"));
    clickArea->setFlat(true);
    // NoFocus keeps the hidden button out of the tab order.
    clickArea->setFocusPolicy(Qt::NoFocus);
    clickArea->setCursor(Qt::PointingHandCursor);
    clickArea->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    clickArea->setGeometry(picture->width() - 60, 0, 60, 40);
    connect(clickArea, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(version::makerUrl())); });

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    for (int i = 0; i < 8; ++i)
        lines << new QLabel(QStringLiteral("Label1"), this);
    QFont large = lines[0]->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    large.setBold(true);
    lines[0]->setFont(large);
    right->addWidget(lines[0]);

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(2);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(6);
    for (int i = 1; i < 8; ++i) {
        lines[i]->setParent(frame);
        frameLayout->addWidget(lines[i]);
    }
    right->addWidget(frame, 1);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    right->addWidget(separator);
    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // The early return leaves the labels unfilled and the size unfixed.
    if (!record) {
        m_failed = true;
        prompts::ask(QStringLiteral("错误"),
                     QStringLiteral("获取产品信息时遇到致命错误，请尝试重新启动软件。\n若仍未能解决问题，请联系产品服务人员。"),
                     prompts::Icon::Error, prompts::Buttons::Ok);
        program::end();
        return;
    }
    const QList<std::pair<QString, QString>> values{
        {QString(), record->productName},
        {QStringLiteral("产品版本: "), version::versionValue(record->fileVersion)},
        {QStringLiteral("文件说明: "), record->fileDescription},
        {QStringLiteral("合法版权: "), record->legalCopyright},
        {QStringLiteral("公司名称: "), record->companyName},
        {QStringLiteral("合法商标: "), record->legalTradeMarks},
        {QStringLiteral("内部名称: "), record->internalName},
        {QStringLiteral("原文件名: "), record->originalFileName},
    };
    // Entries match lines by index; an empty field leaves that label with its starting text.
    for (int i = 0; i < 8; ++i)
        if (!values[i].second.isEmpty())
            lines[i]->setText(values[i].first + values[i].second);
    // At least 520×290, or larger when the contents need it.
    setFixedSize(sizeHint().expandedTo(QSize(520, 290)));
}

int frmabout::exec()
{
    if (m_failed)
        return QDialog::Rejected;
    return QDialog::exec();
}
