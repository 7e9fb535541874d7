// The feedback page's browser, loaded by the program only when the page is opened, so that
// the web engine's libraries are not mapped, relocated and initialised at every start.
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *vizuvuBrowser(QWidget *parent)
{
    return new QWebEngineView(parent);
}
