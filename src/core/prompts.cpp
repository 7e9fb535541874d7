#include "prompts.h"
#include "dberror.h"
#include "version.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace prompts {
namespace {

Handler *g_handler = nullptr;

QString qtFilter(const QString &filter)
{
    // "数据库备份文件(*.cars)|*.cars" becomes "数据库备份文件(*.cars) (*.cars)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return out.join(QStringLiteral(";;"));
}


} // namespace

void setHandler(Handler *handler)
{
    g_handler = handler;
}

Answer show(const Message &message)
{
    if (g_handler && g_handler->message)
        return g_handler->message(message);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(message.caption);
    box.setText(message.text);
    switch (message.icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    switch (message.buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return Answer::Ok;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    return Answer::Cancel;
}

void plain(const QString &text)
{
    show({version::applicationTitle(), text, Icon::None, Buttons::Ok});
}

void error(const QString &text)
{
    show({version::applicationTitle(), text, Icon::Error, Buttons::Ok});
}

Answer ask(const QString &caption, const QString &text, Icon icon, Buttons buttons)
{
    return show({caption, text, icon, buttons});
}

QString saveFile(const QString &presetName, const QString &filter)
{
    if (g_handler && g_handler->file)
        return g_handler->file({true, presetName, filter});
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtFilter(filter));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString openFile(const QString &filter)
{
    if (g_handler && g_handler->file)
        return g_handler->file({false, QString(), filter});
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(), qtFilter(filter));
}

bool guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const DbError &e) {
        error(e.message());
    } catch (const std::exception &e) {
        error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace prompts
