/*
 * Connects the import window to the application. It asks for the file, builds the ImportTarget for
 * a list's title, chooses what to reload afterwards and opens frmimport. Each register window gets
 * a button that calls startImport with its own list. The main menu's chooser waits for the next
 * event loop turn, opens the matching register and starts the import over it. Maintenance imports
 * do not reload a dataset: they refill the next dates, notify the reminders and ask the parent
 * window to reload.
 */
#include "importbutton.h"
#include "datamodule.h"
#include "dberror.h"
#include "feekinds.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmfeeregister.h"
#include "frmbyjh.h"
#include "due.h"
#include "servicework.h"
#include "frmimport.h"
#include "frmimporttarget.h"
#include "frmviolations.h"
#include "prompts.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kButton = u"导入数据…"_s;

// The two maintenance lists share one window and a different after-import step from the other
// lists.
bool isMaintenance(const QString &title)
{
    return title == u"保养项目"_s || title == u"保养计划"_s;
}

// Returns null when no file is picked or the file cannot be read. The dialog deletes itself on
// close and open() does not block, so the returned pointer is valid only while the window is open.
frmimport *startImportThen(frmdata &data, const ImportTarget &target, std::function<void()> written, QWidget *parent)
{
    const QString path = prompts::openFile(u"电子表格(*.xlsx *.xls *.csv)|*.xlsx *.xls *.csv|所有文件(*)|*"_s);
    if (path.isEmpty())
        return nullptr;
    auto *dialog = new frmimport(data.adoConn, target, std::move(written), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Deleted directly because it was never shown, so no close event would free it.
    if (!dialog->openFile(path)) {
        delete dialog;
        return nullptr;
    }
    dialog->open();
    return dialog;
}

QPushButton *importButton(RegisterWindow &window)
{
    return window.addLeftButton(kButton);
}

} // namespace

frmimport *startImport(frmdata &data, const ImportTarget &target, Dataset &shown, QWidget *parent)
{
    // The callback holds shown by reference, so shown must outlive the dialog.
    return startImportThen(data, target, [&shown] { shown.refresh(); }, parent);
}

ImportTarget importTarget(frmdata &data, const QString &title)
{
    if (title == u"车辆登记"_s)
        return describeTarget(data.adoConn, title, u"车辆登记"_s, frmcarsregister::columns());
    if (title == u"驾驶人员"_s)
        return describeTarget(data.adoConn, title, u"驾驶人员"_s, frmdriversregister::columns());
    if (title == u"违章登记"_s) {
        ImportTarget target = describeTarget(data.adoConn, title, u"违章登记"_s, frmviolations::columns());
        target.plateColumn = u"车牌号码"_s;
        return target;
    }
    for (const FeeKindInfo &kind : feeKinds())
        if (kind.title == title)
            return feeTarget(data.adoConn, kind);
    if (title == u"保养项目"_s)
        return describeTarget(data.adoConn, title, u"保养项目"_s, frmbyjh::itemColumns());
    if (title == u"保养计划"_s) {
        ImportTarget plans = describeTarget(data.adoConn, title, u"保养计划"_s, frmbyjh::planColumns());
        // The number is the table's own and the next date follows from the others.
        plans.columns.removeIf([](const ImportColumn &c) { return c.field == u"编号"_s || c.field == u"下次日期"_s; });
        plans.plateColumn = u"车牌号码"_s;
        return plans;
    }
    // Every title from frmimporttarget::targets() is matched above, so only a title outside that
    // list gets here.
    throw DbError(u"没有名为“%1”的列表。"_s.arg(title));
}

Dataset &importShown(frmdata &data, const QString &title)
{
    if (title == u"驾驶人员"_s)
        return data.qrydrivers;
    for (const FeeKindInfo &kind : feeKinds())
        if (kind.title == title)
            return kind.datasetOf(data);
    // Any other title, 车辆登记 among them, reloads the vehicles' rows.
    return data.qryCars;
}

frmimport *startImport(frmdata &data, const QString &title, QWidget *parent)
{
    // The violations are shown by their register alone, which reads them again itself.
    if (auto *violations = qobject_cast<frmviolations *>(parent); violations && title == u"违章登记"_s)
        return startImport(data, importTarget(data, title), violations->rows(), parent);
    if (isMaintenance(title))
        return startImportThen(data, importTarget(data, title), [&data, parent = QPointer<QWidget>(parent)] {
            maintenance::fillNextDates(data.adoConn);
            reminders::Changes::instance().notify();
            if (parent)
                QMetaObject::invokeMethod(parent, "reload");
        }, parent);
    return startImport(data, importTarget(data, title), importShown(data, title), parent);
}

void addImportButton(frmcarsregister &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        prompts::guarded([&] { startImport(data, u"车辆登记"_s, &window); });
    });
}

void addImportButton(frmdriversregister &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        prompts::guarded([&] { startImport(data, u"驾驶人员"_s, &window); });
    });
}

void addImportButton(frmfeeregister &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        // The expense tabs are in feeKinds() order, so the tab index picks the kind. When there is
        // no valid tab, nothing happens.
        const int tab = window.tabs()->currentIndex();
        if (tab < 0 || tab >= feeKinds().size())
            return;
        prompts::guarded([&] { startImport(data, feeKinds()[tab].title, &window); });
    });
}

void addImportButton(frmviolations &window, frmdata &data)
{
    QObject::connect(importButton(window), &QPushButton::clicked, &window, [&window, &data] {
        prompts::guarded([&] { startImport(data, u"违章登记"_s, &window); });
    });
}

frmimporttarget *importTargetChooser(frmdata &data, OpenItem open, QWidget *parent)
{
    auto *chooser = new frmimporttarget(parent);
    // The register opens after the question has closed.
    QObject::connect(chooser, &frmimporttarget::targetChosen, parent, [&data, open, parent](const QString &title) {
        // The title is copied into the queued lambda because the signal's argument does not
        // outlive the emission.
        QTimer::singleShot(0, parent, [&data, open, parent, title] {
            const bool registers = title == u"车辆登记"_s || title == u"驾驶人员"_s || title == u"违章登记"_s;
            // Vehicles, drivers and violations open their own register; both maintenance lists
            // open 保养计划; every expense kind opens 费用登记. Without open, or when it returns null, the
            // import runs over the chooser's parent.
            QWidget *window = open ? open(registers ? title : isMaintenance(title) ? u"保养计划"_s : u"费用登记"_s) : nullptr;
            // The tab is switched before the import starts, so the register shows the kind whose
            // rows are being imported.
            if (auto *fees = qobject_cast<frmfeeregister *>(window)) {
                for (int i = 0; i < feeKinds().size(); ++i)
                    if (feeKinds()[i].title == title)
                        fees->tabs()->setCurrentIndex(i);
            }
            prompts::guarded([&] { startImport(data, title, window ? window : parent); });
        });
    });
    return chooser;
}
