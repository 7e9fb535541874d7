#include "importbutton.h"
#include "datagrid.h"
#include "datamodule.h"
#include "feekinds.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmfeeregister.h"
#include "frmimport.h"
#include "frmimporttarget.h"
#include "frmmain.h"
#include "prompts.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kButton = u"导入数据…"_s;

QPushButton *importButton(RegisterWindow &window)
{
    QPushButton *button = window.addLeftButton(kButton);
    button->setObjectName(u"importButton"_s);
    return button;
}

} // namespace

frmimport *startImport(frmdata &data, const ImportTarget &target, Dataset &shown, QWidget *parent)
{
    const QString path = prompts::openFile(u"电子表格(*.xlsx *.xls *.csv)|*.xlsx *.xls *.csv|所有文件(*)|*"_s);
    if (path.isEmpty())
        return nullptr;
    auto *dialog = new frmimport(data.adoConn, target, [&shown] { shown.refresh(); }, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->openFile(path)) {
        delete dialog;
        return nullptr;
    }
    dialog->open();
    return dialog;
}

void addImportButton(frmcarsregister &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        startImport(data, targetOfGrid(*window.grid(), u"车辆登记"_s, u"车辆登记"_s), data.qryCars, &window);
    });
}

void addImportButton(frmdriversregister &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        startImport(data, targetOfGrid(*window.grid(), u"驾驶人员"_s, u"驾驶人员"_s), data.qrydrivers, &window);
    });
}

void addImportButton(frmfeeregister &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        const int tab = window.tabs()->currentIndex();
        if (tab < 0 || tab >= feeKinds().size())
            return;
        const FeeKindInfo &kind = feeKinds()[tab];
        // The lists are read behind the window: the columns are known once the rows are in.
        if (Dataset *shown = window.grid()->dataset())
            shown->awaitPendingLoad();
        startImport(data, feeTarget(*window.grid(), kind), kind.datasetOf(data), &window);
    });
}

frmimporttarget *importTargetChooser(frmmain &main)
{
    auto *chooser = new frmimporttarget(&main);
    // The register opens after the question has closed.
    QObject::connect(chooser, &frmimporttarget::targetChosen, &main, [&main](const QString &title) {
        QTimer::singleShot(0, &main, [&main, title] {
            const bool vehicles = title == u"车辆登记"_s, drivers = title == u"驾驶人员"_s;
            const QString item = vehicles || drivers ? title : u"费用登记"_s;
            const QString form = vehicles ? u"frmcarsregister"_s : drivers ? u"frmdriversregister"_s : u"frmfeeregister"_s;
            main.choose(item);
            QWidget *window = childReference(form);
            if (!window)
                return;
            if (auto *fees = qobject_cast<frmfeeregister *>(window)) {
                for (int i = 0; i < feeKinds().size(); ++i)
                    if (feeKinds()[i].title == title)
                        fees->tabs()->setCurrentIndex(i);
            }
            if (auto *button = window->findChild<QPushButton *>(u"importButton"_s))
                button->click();
        });
    });
    return chooser;
}
