/*
 * Builds the accident register window over the shared accident data source, handing the base
 * window the titles and a factory that opens a frmaccidentadd editor on the same frmdata. It
 * relabels three buttons and asks for new rows by insert. It then gives the grid one column per
 * accident field, each sized from its header text, and sets a banding colour.
 */
#include "frmaccident.h"
#include "datagrid.h"
#include "datamodule.h"
#include "frmaccidentadd.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

frmaccident::frmaccident(frmdata &data, QWidget *parent)
    : RegisterWindow(QStringLiteral("交通事故管理         "), &data.dsaccident, QStringLiteral("交通事故报表"),
                     QStringLiteral("交通事故"), [&data](QWidget *owner) { return new frmaccidentadd(data, owner); },
                     parent)
{
    Captions captions;
    captions.print = QStringLiteral("直接打印");
    captions.exportList = QStringLiteral("保存Excel");
    captions.add = QStringLiteral("增加");
    setCaptions(captions);
    setNewRow(EditorDialog::NewRow::Insert);

    // No widths are prescribed: each column is as wide as its title needs.
    const QFontMetrics metrics = grid()->view()->horizontalHeader()->fontMetrics();
    QList<GridColumn> columns;
    // One column for each field, in this order, each sized by the header font so it fits its
    // title.
    for (const char *field :
         {"车牌号码", "车辆类型", "驾驭员", "所属部门", "发生时间", "发生地点", "事故确认者", "事故概要", "损坏程度",
          "公司暂时负担金额", "保险理赔金额", "本人负担金额", "对方赔偿金额", "和解内容", "对方姓名", "对方年龄",
          "对方住址", "对方上班地点", "对方电话", "对方车牌号码", "对方车辆类型", "对方损坏程度",
          "公司给对方的暂时负担金额", "本公司负担差额(相抵)", "对方负担金额", "备注"})
        columns << GridColumn(QString::fromUtf8(field), {},
                              std::max(80, metrics.horizontalAdvance(QString::fromUtf8(field)) + 24), true);
    // The grid gets the whole list in one call once every column is built.
    grid()->setColumns(columns);
    grid()->setBanding(QColor(0xC4, 0xC4, 0xFF));
}
