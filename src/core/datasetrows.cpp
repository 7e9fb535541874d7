/*
 * Loads rows that the program computed itself into the dataset's column-wise storage, with no
 * table behind them, and maps a position in the current order back to the row identity stored for
 * it. Every value is either interned as text (Text and NotFixed kinds) or held as a double with
 * NaN for null. Dates and date-times become day numbers through the days functions. Rows loaded
 * here all carry identity -1.
 */
#include "dataset.h"
#include "datetime.h"

#include <QDateTime>
#include <cmath>
#include <limits>

void Dataset::openRows(const std::vector<FieldDef> &fields, const std::vector<QVariantList> &rows)
{
    close();
    // With the text and the table name both empty, readOnly() reports true for the dataset as a
    // whole.
    m_sql.clear();
    m_table.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        auto f = std::make_unique<Field>();
        f->m_dataset = this;
        f->m_def = fields[i];
        // Forced on every field, whatever the definition passed in says.
        f->m_def.readOnly = true;
        f->m_index = int(i);
        m_fields.push_back(std::move(f));
    }
    m_columns.assign(fields.size(), Column());
    // The same two kinds that Field::isText treats as text.
    for (size_t i = 0; i < fields.size(); ++i)
        m_columns[i].text = fields[i].kind == FieldKind::Text || fields[i].kind == FieldKind::NotFixed;
    const double null = std::numeric_limits<double>::quiet_NaN();
    for (const QVariantList &row : rows) {
        const int slot = int(m_rowids.size());
        // No table row stands behind these rows, so rowIdentity() returns -1 for each of them.
        m_rowids.push_back(-1);
        for (size_t i = 0; i < fields.size(); ++i) {
            // A row shorter than the field list is padded with nulls; values past the last field
            // are ignored.
            const QVariant v = int(i) < row.size() ? row[int(i)] : QVariant();
            Column &col = m_columns[i];
            if (col.text) {
                // Null is id 0; other values are interned so that repeated texts share one pooled
                // string.
                col.ids.push_back(v.isNull() ? 0 : col.intern(v.toString()));
                continue;
            }
            double d = null;
            if (!v.isNull()) {
                if (v.typeId() == QMetaType::QDate)
                    d = days::fromDate(v.toDate());
                else if (v.typeId() == QMetaType::QDateTime)
                    d = days::fromDateTime(v.toDateTime());
                else
                    d = v.toDouble();
            }
            col.numbers.push_back(d);
        }
        // The initial order is the storage order: position i reads slot i.
        m_order.push_back(slot);
    }
    showOpened();
}

qint64 Dataset::rowIdentity(int position) const
{
    // Positions out of range give -1, the same as computed rows.
    if (position < 0 || position >= int(m_order.size()))
        return -1;
    return m_rowids[size_t(m_order[size_t(position)])];
}
