/*
 * Shows the attachments of one owner record as an icon list, with buttons to add, open and remove
 * them, and accepts local files dropped on it. setOwner stores the owner and reload reads its
 * papers into m_papers and m_view in the same order. updateButtons derives the buttons' state and
 * the note from the owner, a missing table and a running add. Adding runs in a Job on the writer
 * connection: it collects per-file failures and reloads when it finishes. addToEditor fits the
 * list into an editor dialog and follows key changes; removeWithRecords deletes a record's papers
 * when its row is removed from a dataset.
 */
#include "paperlist.h"
#include "backend.h"
#include "connection.h"
#include "dataset.h"
#include "dberror.h"
#include "editordialog.h"
#include "job.h"
#include "prompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int IconSide = 72;

// Only URLs naming an existing local regular file count, so a drag of folders or remote links
// alone is not accepted.
QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    return files;
}

// Where opened papers are written for the viewer: one folder for the program's life, removed at its end.
QString openFolder()
{
    // A function-local static: the directory is made on the first open and removed with its
    // contents when the program ends. If it could not be made, the path is empty.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vizuvu-papers-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

// Every picture on a square of the same size, so that the names below line up.
QPixmap framed(const QPixmap &picture)
{
    QPixmap square(IconSide, IconSide);
    square.fill(Qt::transparent);
    // Only pictures larger than the square are scaled down, keeping their aspect ratio; smaller
    // ones keep their size and are centred. For example, a 48×30 thumbnail is drawn at (12, 21).
    const QPixmap fitted = picture.width() > IconSide || picture.height() > IconSide
                               ? picture.scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : picture;
    QPainter painter(&square);
    painter.drawPixmap((IconSide - fitted.width()) / 2, (IconSide - fitted.height()) / 2, fitted);
    return square;
}

QString caption()
{
    return QStringLiteral("附件");
}

} // namespace

PaperList::PaperList(Connection &connection, QWidget *parent) : QGroupBox(QStringLiteral("附件"), parent), m_connection(connection)
{
    setObjectName(QStringLiteral("papers"));
    setAcceptDrops(true);
    m_view = new QListWidget(this);
    m_view->setObjectName(QStringLiteral("paperView"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setIconSize(QSize(IconSide, IconSide));
    m_view->setGridSize(QSize(IconSide + 60, IconSide + 44));
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setWordWrap(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setFixedHeight(IconSide + 52);
    // Drops are left to the group box's own handlers, which would otherwise never see them over
    // the list.
    m_view->setAcceptDrops(false);
    m_view->viewport()->setAcceptDrops(false);
    m_note = new QLabel(this);
    m_add = new QPushButton(QStringLiteral("添加附件"), this);
    m_open = new QPushButton(QStringLiteral("打开"), this);
    m_remove = new QPushButton(QStringLiteral("删除附件"), this);
    for (QPushButton *b : {m_add, m_open, m_remove})
        b->setAutoDefault(false);
    // The list with the note below it, the buttons beside.
    auto *left = new QVBoxLayout;
    left->addWidget(m_view);
    left->addWidget(m_note);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_open);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &PaperList::chooseFiles);
    connect(m_open, &QPushButton::clicked, this, &PaperList::openCurrent);
    connect(m_remove, &QPushButton::clicked, this, &PaperList::removeCurrent);
    connect(m_view, &QListWidget::itemActivated, this, &PaperList::openCurrent);
    connect(m_view, &QListWidget::currentRowChanged, this, &PaperList::updateButtons);
    updateButtons();
}

PaperList::~PaperList()
{
    Job::endAll(this);
}

void PaperList::setOwner(const papers::Owner &owner)
{
    m_owner = owner;
    reload();
}

void PaperList::reload()
{
    // Both are cleared together so that a row of m_view is the same index in m_papers, which
    // current() relies on.
    m_view->clear();
    m_papers.clear();
    m_missing = false;
    if (m_owner.valid()) {
        prompts::guarded([this] {
            db::Backend *db = m_connection.handle();
            try {
                m_papers = papers::list(db, m_owner);
            } catch (const DbError &e) {
                // A server database not yet brought up to this version: the editors still work.
                if (!db->isMissingTable(e.message()))
                    throw;
                m_missing = true;
            }
        });
        const QPixmap plain = style()->standardIcon(QStyle::SP_FileIcon).pixmap(IconSide * 2 / 3);
        for (const papers::Paper &p : m_papers) {
            QPixmap picture;
            // A paper with no thumbnail, or one that does not decode as PNG, gets the standard
            // file icon at two thirds of the side.
            if (p.thumbnail.isEmpty() || !picture.loadFromData(p.thumbnail, "PNG"))
                picture = plain;
            const QIcon icon(framed(picture));
            auto *item = new QListWidgetItem(icon, p.name + QLatin1Char('\n') + papers::sizeText(p.size), m_view);
            item->setToolTip(QStringLiteral("%1\n%2，%3 %4添加")
                                 .arg(p.name, papers::sizeText(p.size),
                                      p.added.toString(QStringLiteral("yyyy-MM-dd HH:mm")), p.addedBy));
        }
    }
    updateButtons();
}

void PaperList::updateButtons()
{
    // The checks run in order: a missing table comes before an unsaved record, which comes before
    // a running add.
    const bool usable = m_owner.valid() && !m_missing;
    m_view->setEnabled(usable);
    m_add->setEnabled(usable && !m_adding);
    m_open->setEnabled(usable && current());
    m_remove->setEnabled(usable && current() && !m_adding);
    if (m_missing)
        m_note->setText(QStringLiteral("数据库中还没有存放附件的表，请数据库管理员运行 makedb --server 升级数据库。"));
    else if (!usable)
        m_note->setText(QStringLiteral("记录保存后才能添加附件。"));
    else if (m_adding)
        m_note->setText(QStringLiteral("正在添加附件……"));
    else
        m_note->setText(papers::limitText() + QStringLiteral("，也可以把文件拖到这里。"));
}

const papers::Paper *PaperList::current() const
{
    const int row = m_view->currentRow();
    // A row of -1 (nothing selected) or one past m_papers gives null.
    return row >= 0 && row < int(m_papers.size()) ? &m_papers[size_t(row)] : nullptr;
}

void PaperList::chooseFiles()
{
    const QString path = prompts::openFile(QStringLiteral("所有文件|*"));
    if (!path.isEmpty())
        addFiles({path});
}

void PaperList::addFiles(const QStringList &paths)
{
    // A second add while one runs is ignored; m_adding stays set from the start of the job until
    // its finished handler.
    if (!m_owner.valid() || m_adding || paths.isEmpty())
        return;
    // Files beyond the limit are refused at once, before anything is read.
    QStringList refused, taken;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // sizeRefusal gives a message for a file over the limit and an empty text otherwise.
        // Refused files are reported together while the rest still go ahead.
        if (const QString refusal = papers::sizeRefusal(info.fileName(), info.size()); !refusal.isEmpty())
            refused << refusal;
        else
            taken << path;
    }
    if (!refused.isEmpty())
        prompts::ask(caption(), refused.join(QLatin1Char('\n')), prompts::Icon::Warning, prompts::Buttons::Ok);
    if (taken.isEmpty())
        return;

    // The owner, the adder and the shared failure list are captured by value. The job's work
    // therefore does not depend on members that setOwner may change while it runs.
    const papers::Owner owner = m_owner;
    const QString adder = papers::adder();
    auto failures = std::make_shared<QStringList>();
    auto *job = new Job(
        [owner, adder, taken, failures](Job::Control &control) {
            for (const QString &path : taken) {
                control.check();
                try {
                    const papers::Incoming in = papers::readFile(path);
                    control.check();
                    papers::add(control.reader(), owner, in, adder);
                } catch (const DbError &e) {
                    const QString text = e.message();
                    control.deliver([failures, text] { *failures << text; });
                }
            }
        },
        m_connection.writerOpener(), this);
    // An error of the job as a whole joins the per-file failures. The list is reloaded even when
    // some files failed, so the files that were added still show.
    connect(job, &Job::finished, this, [this, job, failures] {
        m_adding = false;
        if (!job->error().isEmpty())
            *failures << job->error();
        job->deleteLater();
        reload();
        if (!failures->isEmpty())
            prompts::ask(caption(), QStringLiteral("有附件没有添加：\n%1").arg(failures->join(QLatin1Char('\n'))),
                         prompts::Icon::Warning, prompts::Buttons::Ok);
        emit changed();
    });
    // Set before the start so that adding and removing stay disabled while the job runs.
    m_adding = true;
    updateButtons();
    job->start();
}

void PaperList::openCurrent()
{
    const papers::Paper *paper = current();
    if (!paper)
        return;
    // A copy is taken because the pointer points into m_papers, which reload replaces.
    const papers::Paper chosen = *paper;
    prompts::guarded([&] {
        const QByteArray bytes = papers::contents(m_connection.handle(), chosen.id);
        // Each paper in a folder of its own keeps its name, by which the desktop picks the viewer.
        const QString folder = openFolder() + QLatin1Char('/') + QString::number(chosen.id);
        QDir().mkpath(folder);
        // fileName drops any folder part of the stored name, so the file lands in the paper's
        // folder. A name left empty, "." or ".." falls back to 附件.
        QString name = QFileInfo(chosen.name).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            name = QStringLiteral("附件");
        QFile file(folder + QLatin1Char('/') + name);
        // A short write or a failed flush is reported like a database error, through the same
        // guarded prompt.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
            throw DbError(QStringLiteral("无法写出临时文件：%1").arg(file.errorString()));
        file.close();
        file.setPermissions(QFileDevice::ReadOwner);
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName())))
            prompts::ask(caption(), QStringLiteral("没有能打开“%1”的程序。").arg(chosen.name), prompts::Icon::Warning,
                         prompts::Buttons::Ok);
    });
}

void PaperList::removeCurrent()
{
    const papers::Paper *paper = current();
    if (!paper)
        return;
    const papers::Paper chosen = *paper;
    // Nothing is removed unless the answer is Yes.
    if (prompts::ask(caption(), QStringLiteral("确实要删除附件“%1”吗？").arg(chosen.name), prompts::Icon::Question,
                     prompts::Buttons::YesNo)
        != prompts::Answer::Yes)
        return;
    prompts::guarded([&] { papers::remove(m_connection.handle(), chosen.id); });
    reload();
    emit changed();
}

void PaperList::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only when an owner is set, no add is running and at least one local file
    // is carried; dragMoveEvent repeats the same test.
    if (m_owner.valid() && !m_adding && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void PaperList::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_owner.valid() && !m_adding && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void PaperList::dropEvent(QDropEvent *event)
{
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    // addFiles itself still returns early without an owner or while an add runs.
    event->acceptProposedAction();
    addFiles(files);
}

PaperList *papers::addToEditor(EditorDialog *editor, const QString &kind, const QString &keyColumn)
{
    Dataset *ds = editor->dataset();
    auto *list = new PaperList(*ds->connection(), editor);
    Owner owner{kind, {}};
    // Only a record in Edit state has a key; in any other state the key stays empty.
    if (ds->state() == Dataset::State::Edit) {
        if (keyColumn.isEmpty()) {
            // recNo is one-based while rowIdentity takes a zero-based position, hence the minus
            // one. A negative identity leaves the key empty.
            const qint64 id = ds->rowIdentity(ds->recNo() - 1);
            if (id >= 0)
                owner.key = QString::number(id);
        } else {
            owner.key = ds->fieldByName(keyColumn).asString();
        }
    }
    list->setOwner(owner);
    if (owner.valid() && !keyColumn.isEmpty()) {
        // A record whose key is changed in the editor (a vehicle given a new plate) keeps its papers.
        QObject::connect(ds, &Dataset::stateChanged, list, [ds, list, keyColumn](Dataset::State state) {
            if (state != Dataset::State::Browse || ds->isEmpty())
                return;
            const papers::Owner before = list->owner();
            const QString key = ds->fieldByName(keyColumn).asString();
            if (key.isEmpty() || key == before.key)
                return;
            prompts::guarded([&] { papers::rekey(ds->connection()->handle(), before, key); });
            list->setOwner({before.kind, key});
        });
    }
    // The list is placed second in the editor only when the editor's layout is a box layout.
    if (auto *box = qobject_cast<QBoxLayout *>(editor->layout()))
        box->insertWidget(1, list);
    return list;
}

void papers::removeWithRecords(Dataset &records, const QString &kind)
{
    // The current row's identity, kept while it can still be read: a deletion removes the current row.
    struct Current {
        int position = -1;
        qint64 identity = -1;
    };
    // The property marks the dataset, so a second call connects nothing and a deletion never
    // removes the papers twice.
    if (records.property("papersFollowDeletions").toBool())
        return;
    records.setProperty("papersFollowDeletions", true);
    auto current = std::make_shared<Current>();
    // Records the current row's position and identity after every change that can move it. When
    // rowRemoved arrives the row is already gone, and only this saved identity still names it.
    const auto follow = [&records, current] {
        const int position = records.isOpen() ? records.recNo() - 1 : -1;
        current->position = position;
        current->identity = position >= 0 && position < records.recordCount() ? records.rowIdentity(position) : -1;
    };
    for (auto signal : {&Dataset::reset, &Dataset::opened, &Dataset::closed})
        QObject::connect(&records, signal, &records, follow);
    QObject::connect(&records, &Dataset::currentChanged, &records, follow);
    QObject::connect(&records, &Dataset::rowChanged, &records, follow);
    QObject::connect(&records, &Dataset::rowInserted, &records, follow);
    QObject::connect(&records, &Dataset::stateChanged, &records, follow);
    QObject::connect(&records, &Dataset::rowRemoved, &records, [&records, current, kind, follow](int position) {
        // Only the removal of the row that was current deletes papers, keyed by that row's
        // identity; a missing table is tolerated as in reload. follow then reads the new current
        // row.
        if (position == current->position && current->identity >= 0) {
            const Owner owner{kind, QString::number(current->identity)};
            prompts::guarded([&] {
                db::Backend *db = records.connection()->handle();
                try {
                    removeAll(db, owner);
                } catch (const DbError &e) {
                    if (!db->isMissingTable(e.message()))
                        throw;
                }
            });
        }
        follow();
    });
    follow();
}
