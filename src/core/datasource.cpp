/*
 * Lets a bound control change the current row only once the dataset is editing, entering edit
 * state itself when autoEdit is set.
 */
#include "datasource.h"
#include "dataset.h"

bool DataSource::beginEdit()
{
    if (!m_dataset->isOpen())
        return false;
    if (m_dataset->isEditing())
        return true;
    if (!m_autoEdit)
        return false;
    m_dataset->edit();
    return m_dataset->isEditing();
}
