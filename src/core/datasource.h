#pragma once
#include <QObject>

class Dataset;

// Links bound controls to a dataset. With autoEdit set, typing into a bound control
// puts the dataset into edit state; without it the window must do so itself.
class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(Dataset *dataset, bool autoEdit, QObject *parent = nullptr)
        : QObject(parent), m_dataset(dataset), m_autoEdit(autoEdit) {}

    Dataset *dataset() const { return m_dataset; }
    bool autoEdit() const { return m_autoEdit; }

    // Whether the current row may take a change now, starting edit state when allowed.
    bool beginEdit();

private:
    Dataset *m_dataset;
    bool m_autoEdit;
};
