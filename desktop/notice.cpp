// Shows in a window why the launcher could not start the program: a start from the
// desktop's menu has no terminal where its error output could be read.
#include "fonts.h"
#include "l10n.h"
#include "prompts.h"

#include <QApplication>
#include <QStringList>

namespace {

// The system's words below the sentence, each line's reason ("Permission denied") first
// said in Chinese where the program knows it.
QString detailOf(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        const QString reason = line.section(QStringLiteral(": "), -1).trimmed();
        if (const QString chinese = l10n::systemText(reason); !reason.isEmpty() && chinese != reason)
            out << QStringLiteral("原因：%1").arg(chinese);
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    l10n::install(); // the OK button in Chinese
    applyInterfaceFont();
    // The launcher's one sentence, then what the system said, if anything.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    prompts::Message message{QStringLiteral("车辆管理信息系统"), arguments.value(0), prompts::Icon::Error, prompts::Buttons::Ok, {}};
    message.detail = detailOf(arguments.mid(1).join(QLatin1Char('\n')).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    prompts::show(message);
    return 0;
}
