/*
 * Runs a sheet import into one target table as a dialog. openFile sets the path, and loadPreview
 * reads only the first rows (m_head), picks a header row and maps its titles to the target's
 * columns. showPreview draws those rows with one mapping combo per sheet column. Check reads the
 * whole file row by row into m_importer inside a Job on a reader connection, then writes a summary
 * and report. Import reruns the check whenever invalidate has cleared m_checked, asks for
 * confirmation, and writes in a Job on a writer connection. While a job runs, m_running and m_job
 * turn Cancel into a cancel request.
 */
#include "frmimport.h"
#include "connection.h"
#include "dberror.h"
#include "prompts.h"
#include "safewrite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Rows searched for the titles above the preview.
constexpr int kTitleSearch = 20;

// Only Gb18030 gets its own name; any other encoding value is shown as UTF-8.
QString encodingName(sheets::Encoding e)
{
    return e == sheets::Encoding::Gb18030 ? u"GBK/GB18030"_s : u"UTF-8"_s;
}

} // namespace

frmimport::frmimport(Connection &connection, ImportTarget target, std::function<void()> written, QWidget *parent)
    : QDialog(parent), m_connection(connection), m_importer(connection, std::move(target)), m_written(std::move(written))
{
    setObjectName(u"frmimport"_s);
    setWindowTitle(u"导入数据 - %1"_s.arg(m_importer.target().title));
    resize(980, 680);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    m_file = new QLabel(this);
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(new QLabel(u"文件："_s, this), 0, 0);
    top->addWidget(m_file, 0, 1, 1, 5);
    m_sheet = new QComboBox(this);
    m_sheet->setMinimumContentsLength(12);
    m_encoding = new QComboBox(this);
    m_encoding->addItems({u"自动识别"_s, u"UTF-8"_s, u"GBK/GB18030"_s});
    m_detected = new QLabel(this);
    m_header = new QSpinBox(this);
    m_header->setRange(1, 1048576);
    top->addWidget(new QLabel(u"工作表："_s, this), 1, 0);
    top->addWidget(m_sheet, 1, 1);
    top->addWidget(new QLabel(u"文字编码："_s, this), 1, 2);
    top->addWidget(m_encoding, 1, 3);
    top->addWidget(m_detected, 1, 4);
    top->addWidget(new QLabel(u"标题所在行："_s, this), 2, 0);
    top->addWidget(m_header, 2, 1);
    top->addWidget(new QLabel(u"在每列上方选择它导入到哪一列；选“（不导入）”的列不导入。"_s, this), 2, 2, 1, 4);
    top->setColumnStretch(5, 1);
    layout->addLayout(top);

    m_preview = new QTableWidget(this);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_preview, 3);

    m_unknownPlates = new QCheckBox(u"车牌号码不在车辆登记中的行也导入"_s, this);
    // The unknown-plate option is shown only for targets that have a plate column.
    m_unknownPlates->setVisible(!m_importer.target().plateColumn.isEmpty());
    m_duplicates = new QCheckBox(u"与已有数据完全相同的行也导入"_s, this);
    m_registered = new QCheckBox(u"车牌号码已登记的车辆也导入"_s, this);
    m_registered->setVisible(m_importer.target().table == u"车辆登记"_s);
    auto *options = new QHBoxLayout;
    options->addWidget(m_unknownPlates);
    options->addWidget(m_duplicates);
    options->addWidget(m_registered);
    options->addStretch(1);
    layout->addLayout(options);

    m_report = new QPlainTextEdit(this);
    m_report->setReadOnly(true);
    m_report->setPlaceholderText(u"按“检查”查看每一行能否导入。"_s);
    layout->addWidget(m_report, 2);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    m_save = new QPushButton(u"保存报告…"_s, this);
    m_check = new QPushButton(u"检查"_s, this);
    m_import = new QPushButton(u"导入"_s, this);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_save->setEnabled(false);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(m_check);
    buttons->addWidget(m_import);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_check, &QPushButton::clicked, this, &frmimport::checkRows);
    connect(m_import, &QPushButton::clicked, this, &frmimport::importRows);
    connect(m_save, &QPushButton::clicked, this, &frmimport::saveReport);
    connect(m_cancel, &QPushButton::clicked, this, &frmimport::reject);
    connect(m_sheet, &QComboBox::currentIndexChanged, this, [this] { loadPreview(); });
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] { loadPreview(); });
    // Picks the first head row whose sheet number is at least the typed number, so skipped numbers
    // still land on a row. For example, head numbers 1, 2, 5 and typed 3 give index 2 (row 5). If
    // no row qualifies, the index stays as it was. The titles are then mapped again, which drops
    // any mapping chosen by hand.
    connect(m_header, &QSpinBox::valueChanged, this, [this](int number) {
        for (int i = 0; i < m_head.size(); ++i) {
            if (m_head[i].number >= number) {
                m_headerIndex = i;
                break;
            }
        }
        m_mapping = mapTitles(cellTexts(m_head.value(m_headerIndex)), m_importer.target(), m_info.hidden);
        showPreview();
    });
    // Any option change clears the check, so Import runs it again with the new options.
    connect(m_unknownPlates, &QCheckBox::toggled, this, [this] { invalidate(); });
    connect(m_duplicates, &QCheckBox::toggled, this, [this] { invalidate(); });
    connect(m_registered, &QCheckBox::toggled, this, [this] { invalidate(); });
}

frmimport::~frmimport() = default;

bool frmimport::openFile(const QString &path)
{
    m_path = path;
    m_file->setText(QFileInfo(path).absoluteFilePath());
    // Sheet read errors are rethrown as DbError inside guarded. guarded's result is openFile's
    // result.
    return prompts::guarded([&] {
        try {
            // Signals are blocked so clearing does not call loadPreview a second time. The empty
            // list also tells loadPreview this is a new file, so it picks a sheet and refills the
            // list.
            const QSignalBlocker block(m_sheet);
            m_sheet->clear();
            loadPreview();
        } catch (const sheets::Error &e) {
            throw DbError(e.message());
        }
    });
}

void frmimport::loadPreview()
{
    if (m_path.isEmpty())
        return;
    m_head.clear();
    // An empty sheet combo has index -1, so max reads sheet 0. The encoding combo's item order
    // must match sheets::Encoding, because the index is cast to it directly.
    sheets::Options options{std::max(0, m_sheet->currentIndex()), sheets::Encoding(m_encoding->currentIndex())};
    const auto readHead = [&] {
        m_head.clear();
        m_info = sheets::read(m_path, options, [this](sheets::Row &row) {
            m_head.append(row);
            // Reading stops once the head holds kTitleSearch rows to search for titles plus
            // PreviewRows rows to preview.
            return m_head.size() < kTitleSearch + PreviewRows;
        });
    };
    readHead();
    // Runs only on a file's first load, and only when it has more than one sheet.
    if (m_sheet->count() == 0 && m_info.sheets.size() > 1) {
        // A workbook opens on the sheet whose header names the most of the target's columns.
        const auto named = [this] {
            const QList<int> mapping = mapTitles(cellTexts(m_head.value(headerRow(m_head, m_importer.target()))),
                                                 m_importer.target(), m_info.hidden);
            return std::count_if(mapping.begin(), mapping.end(), [](int c) { return c >= 0; });
        };
        qsizetype bestCount = named();
        int best = 0;
        // Reads each other sheet in turn. Only a strictly higher count wins, so on a tie the
        // earlier sheet stays chosen.
        for (int s = 1; s < m_info.sheets.size(); ++s) {
            options.sheet = s;
            try {
                readHead();
            } catch (const sheets::Error &) {
                continue; // a sheet that cannot be read is not chosen
            }
            if (const qsizetype count = named(); count > bestCount) {
                bestCount = count;
                best = s;
            }
        }
        options.sheet = best;
        // The head now holds the last sheet read, so the chosen sheet is read again.
        readHead();
    }
    if (m_sheet->count() == 0) {
        const QSignalBlocker block(m_sheet);
        for (const QString &name : m_info.sheets)
            m_sheet->addItem(name.isEmpty() ? QFileInfo(m_path).fileName() : name);
        m_sheet->setCurrentIndex(options.sheet);
    }
    const bool csv = m_info.format == sheets::Format::Csv;
    // A CSV file has one sheet and a choosable encoding. A workbook has the reverse.
    m_sheet->setEnabled(!csv && m_info.sheets.size() > 1);
    m_encoding->setEnabled(csv);
    m_detected->setText(csv ? u"（按 %1 读取）"_s.arg(encodingName(m_info.encoding)) : QString());
    m_headerIndex = headerRow(m_head, m_importer.target());
    m_mapping = mapTitles(cellTexts(m_head.value(m_headerIndex)), m_importer.target(), m_info.hidden);
    {
        const QSignalBlocker block(m_header);
        // The spin box shows the header row's sheet number, not its index in the head. Signals are
        // blocked so its handler does not map the titles again.
        m_header->setValue(m_head.isEmpty() ? 1 : m_head[m_headerIndex].number);
    }
    showPreview();
}

void frmimport::showPreview()
{
    // A redrawn preview may carry a new mapping, so any earlier check no longer counts.
    invalidate();
    int columns = 0;
    for (const sheets::Row &row : m_head)
        columns = std::max(columns, int(row.cells.size()));
    // Pads the mapping with -1 (not imported) to the widest head row, or cuts it down to that
    // width.
    m_mapping.resize(columns, -1);
    const int first = m_headerIndex + 1;
    // These are the rows below the header, at most PreviewRows. There are 0 when the header is the
    // last row read.
    const int rows = std::clamp(int(m_head.size()) - first, 0, PreviewRows);
    m_preview->clear();
    m_preview->setColumnCount(columns);
    // The extra row 0 holds the mapping combos; data rows start at 1.
    m_preview->setRowCount(rows + 1);
    const QStringList titles = cellTexts(m_head.value(m_headerIndex));
    QStringList headers;
    for (int c = 0; c < columns; ++c) // a column the sheet hides is marked so
        headers << (m_info.hidden.value(c) ? u"%1（隐藏）"_s.arg(titles.value(c).left(100)) : titles.value(c).left(100));
    m_preview->setHorizontalHeaderLabels(headers);
    QStringList numbers{u"导入到"_s};
    for (int c = 0; c < columns; ++c) {
        auto *box = new QComboBox(m_preview);
        box->addItem(u"（不导入）"_s);
        for (const ImportColumn &column : m_importer.target().columns)
            box->addItem(column.title);
        // Combo item 0 is "not imported", so mapping -1 shows item 0 and target column k shows
        // item k+1.
        box->setCurrentIndex(m_mapping[c] + 1);
        connect(box, &QComboBox::currentIndexChanged, this, [this, c](int index) {
            m_mapping[c] = index - 1;
            invalidate();
        });
        m_preview->setCellWidget(0, c, box);
    }
    for (int r = 0; r < rows; ++r) {
        const sheets::Row &row = m_head[first + r];
        numbers << QString::number(row.number);
        for (int c = 0; c < row.cells.size(); ++c)
            m_preview->setItem(r + 1, c, new QTableWidgetItem(cellExcerpt(row.cells[c], 200)));
    }
    m_preview->setVerticalHeaderLabels(numbers);
    m_preview->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        m_preview->setColumnWidth(c, std::clamp(m_preview->columnWidth(c), 100, 240));
}

// Reads the combo placed in row 0 of the given sheet column, or null if that cell holds none.
QComboBox *frmimport::mappingBox(int sheetColumn) const
{
    return qobject_cast<QComboBox *>(m_preview->cellWidget(0, sheetColumn));
}

QList<int> frmimport::mapping() const
{
    return m_mapping;
}

void frmimport::invalidate()
{
    m_checked = false;
}

void frmimport::progress(qint64 done, qint64 total)
{
    // The value is worked out in qint64 before the cast; 3 of 8 gives 375 of 1000. A zero total
    // switches the bar to a busy indicator.
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(done * 1000 / total));
    } else {
        m_progress->setRange(0, 0);
    }
}

std::unique_ptr<Job> frmimport::runJob(const std::function<void(Job::Control &)> &work, const Job::Opener &opener)
{
    // startAndWait returns only when the job ends. m_job is set just for that span, so reject can
    // cancel it.
    auto job = std::make_unique<Job>(work, opener, this);
    connect(job.get(), &Job::progressed, this, &frmimport::progress);
    m_job = job.get();
    job->startAndWait();
    m_job = nullptr;
    return job;
}

void frmimport::setRunning(bool running)
{
    m_running = running;
    // Cancel is left out of this list, so it stays usable while a job runs.
    for (QWidget *w : std::initializer_list<QWidget *>{m_sheet, m_encoding, m_header, m_preview, m_unknownPlates,
                                                       m_duplicates, m_registered, m_check, m_import, m_save})
        w->setEnabled(!running);
    if (!running) {
        // Restores the sheet and encoding enabling that loadPreview set, instead of enabling both.
        m_sheet->setEnabled(m_info.format != sheets::Format::Csv && m_info.sheets.size() > 1);
        m_encoding->setEnabled(m_info.format == sheets::Format::Csv);
        m_save->setEnabled(!m_importer.problems().isEmpty());
    }
}

bool frmimport::runCheck()
{
    if (m_path.isEmpty())
        return false;
    setRunning(true);
    bool ok = false;
    prompts::guarded([&] {
        // Rows numbered at or above the header's sheet number are skipped. With an empty head,
        // header is 0, so every row is read.
        const int header = m_head.isEmpty() ? 0 : m_head[m_headerIndex].number;
        const sheets::Options options{std::max(0, m_sheet->currentIndex()), sheets::Encoding(m_encoding->currentIndex())};
        const QString path = m_path;
        const QList<int> map = mapping();
        // The sheet is read and checked in the job, a row at a time: only the converted
        // values of the mapped columns stay, with the importer.
        m_importer.setDate1904(m_info.date1904);
        const std::unique_ptr<Job> job = runJob(
            [&, header, options, path, map](Job::Control &control) {
                m_importer.begin(map);
                qsizetype read = 0;
                try {
                    sheets::read(path, options, [&](sheets::Row &row) {
                        if (row.number > header)
                            m_importer.add(row);
                        // Progress is reported every 8192 rows with no known total, and cancel is
                        // looked at only then.
                        if (++read % 8192 != 0)
                            return true;
                        control.progress(0, 0);
                        return !control.cancelled();
                    });
                } catch (const sheets::Error &e) {
                    throw DbError(e.message());
                }
                control.check();
                m_importer.finish(
                    [&control](qsizetype done, qsizetype total) {
                        control.progress(done, total);
                        return !control.cancelled();
                    },
                    control.reader());
            },
            m_connection.readerOpener());
        job->rethrow();
        // ok stays false when guarded caught an error before this line, and becomes false on
        // cancel.
        ok = !job->isCancelled();
    });
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_checked = ok;
    setRunning(false);
    if (!ok) {
        // A failed or cancelled check leaves no report behind from an earlier run.
        m_report->clear();
        return false;
    }

    const ImportOptions options = this->options();
    QStringList summary{u"共 %1 行数据。"_s.arg(m_importer.checkedRows())};
    if (const int n = m_importer.errorRows())
        summary << u"%1 行有错误，改正之前不能导入。"_s.arg(n);
    if (const int n = m_importer.unknownPlateRows())
        summary << (options.unknownPlates ? u"%1 行的车牌号码不在车辆登记中，也将导入。"_s
                                          : u"%1 行的车牌号码不在车辆登记中，将跳过。"_s)
                       .arg(n);
    if (const int n = m_importer.registeredRows())
        summary << (options.registeredPlates ? u"%1 行的车牌号码已登记过，也将导入。"_s
                                             : u"%1 行的车牌号码已登记过，将跳过。"_s)
                       .arg(n);
    if (const int n = m_importer.duplicateRows())
        summary << (options.duplicates ? u"%1 行与已有数据完全相同，也将导入。"_s
                                       : u"%1 行与已有数据完全相同，可能重复，将跳过。"_s)
                       .arg(n);
    if (const int n = m_importer.mismatchRows())
        summary << u"%1 行的合计与各项算出的不符（见下面的警告），仍按表中的数导入。"_s.arg(n);
    summary << m_importer.notes();
    // The number of rows to write is given only when no row has an error.
    if (!m_importer.errorRows())
        summary << u"将导入 %1 行。"_s.arg(m_importer.rowsToWrite(options));
    const QString details = m_importer.report();
    m_report->setPlainText(summary.join(u'\n') + (details.isEmpty() ? QString() : u"\n\n"_s + details));
    m_save->setEnabled(!m_importer.problems().isEmpty());
    return true;
}

ImportOptions frmimport::options() const
{
    return {m_unknownPlates->isChecked(), m_duplicates->isChecked(), m_registered->isChecked()};
}

void frmimport::checkRows()
{
    runCheck();
}

void frmimport::importRows()
{
    // Runs the check again if it was invalidated; a check that fails or is cancelled stops the
    // import.
    if (!m_checked && !runCheck())
        return;
    if (m_importer.errorRows()) {
        prompts::ask(u"导入数据"_s, u"有 %1 行数据有错误（见报告），没有导入任何一行。请改正后重新导入。"_s.arg(m_importer.errorRows()),
                     prompts::Icon::Warning, prompts::Buttons::Ok);
        return;
    }
    const ImportOptions options = this->options();
    const int count = m_importer.rowsToWrite(options);
    if (count == 0) {
        prompts::ask(u"导入数据"_s, u"没有可以导入的行。"_s, prompts::Icon::Information, prompts::Buttons::Ok);
        return;
    }
    if (prompts::ask(u"导入数据"_s, u"确定将 %1 行导入到“%2”吗？"_s.arg(count).arg(m_importer.target().title),
                     prompts::Icon::Question, prompts::Buttons::YesNo)
        != prompts::Answer::Yes)
        return;

    setRunning(true);
    int written = -1;
    bool cancelled = false;
    prompts::guarded([&] {
        // Written in one transaction on a connection of the job's own.
        const std::unique_ptr<Job> job = runJob(
            [&, options](Job::Control &control) {
                const int n = m_importer.write(
                    options,
                    [&control](qsizetype done, qsizetype total) {
                        control.progress(done, total);
                        return !control.cancelled();
                    },
                    control.reader());
                // written stays -1 unless the job delivers a count.
                control.deliver([&written, n] { written = n; });
            },
            m_connection.writerOpener());
        // A cancel that came once the rows were in changes nothing.
        cancelled = job->isCancelled() && written < 0;
        job->rethrow();
    });
    setRunning(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(written >= 0 ? 100 : 0);
    if (cancelled) {
        prompts::ask(u"导入数据"_s, u"已取消，没有导入任何一行。"_s, prompts::Icon::Information, prompts::Buttons::Ok);
        return;
    }
    // Not cancelled and nothing delivered means the job failed, and guarded has already handled
    // the error.
    if (written < 0)
        return;
    // The callback runs in its own guarded call, so an error in it still lets the result message
    // and accept follow.
    if (m_written)
        prompts::guarded(m_written);
    prompts::ask(u"导入数据"_s, u"已导入 %1 行到“%2”。"_s.arg(written).arg(m_importer.target().title),
                 prompts::Icon::Information, prompts::Buttons::Ok);
    accept();
}

void frmimport::saveReport()
{
    const QString path = prompts::saveFile(u"导入报告"_s, u"文本文件|*.txt"_s);
    if (path.isEmpty())
        return;
    prompts::guarded([&] {
        // Adds .txt to the chosen path when it does not already end in it, in any case.
        const QString name = path.endsWith(u".txt"_s, Qt::CaseInsensitive) ? path : path + u".txt"_s;
        // The report is stored as UTF-8 with CRLF line ends.
        const QByteArray bytes = "\xEF\xBB\xBF" + m_report->toPlainText().replace(u'\n', u"\r\n"_s).toUtf8();
        safewrite::writeFile(name, bytes);
    });
}

void frmimport::reject()
{
    // While a job runs, closing the dialog only asks the job to cancel. The dialog stays open
    // until runJob returns.
    if (m_running) {
        if (m_job)
            m_job->cancel();
        return;
    }
    QDialog::reject();
}
