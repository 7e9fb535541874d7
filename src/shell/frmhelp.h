#pragma once
#include <QWidget>

class QTextBrowser;
class frmmain;

// "用户指南": the Chinese user guide that ships with the program (HTML in the installed
// share/doc/vizuvu/guide), shown in a window of its own beside the main window. Every
// window has its own section, named after its form.
class frmhelp : public QWidget {
    Q_OBJECT
public:
    explicit frmhelp(QWidget *parent = nullptr);

    QTextBrowser *browser;

    // Shows a section (a form name such as "frmfeeregister", or "keys"); the beginning
    // when the guide has no such section. False when the guide is missing.
    bool showSection(const QString &section);
    QString currentSection() const { return m_section; }

    // The guide's first page: in the documentation folder beside the program (build tree
    // or installed prefix); empty when it cannot be found.
    static QString guideFile();

    // Adds the menu "帮助" as the last of the main window's menu bar: "用户指南" (F1, at the
    // section of the active window), "快捷键" and "关于软件". F1 inside a dialog (an editor,
    // 到期提醒, 用户管理, 导入数据, ...) shows the dialog's section in a guide window of its
    // own, which a modal dialog does not block.
    static void install(frmmain *main);
    // The window the main window's help shows; null before the first use.
    static frmhelp *shown(frmmain *main);
    // The guide window F1 opened over a dialog; null before.
    static frmhelp *shownOver(QWidget *dialog);
    // The section of a window: the first of its class names (its own, then its base
    // classes'), then those of the windows it belongs to, that the guide has.
    static QString sectionOf(QWidget *window);

private:
    QString m_section;
};
