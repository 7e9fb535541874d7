// Shows in a window why the launcher could not start the program: a start from the
// desktop's menu has no terminal where its error output could be read.
#include "fonts.h"
#include "l10n.h"
#include "prompts.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    l10n::install(); // the OK button in Chinese
    applyInterfaceFont();
    const QString text = QCoreApplication::arguments().mid(1).join(QLatin1Char('\n'));
    prompts::ask(QStringLiteral("车辆管理信息系统"), text, prompts::Icon::Error, prompts::Buttons::Ok);
    return 0;
}
