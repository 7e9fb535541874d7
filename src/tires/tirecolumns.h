#pragma once

class DataGrid;

// The ten columns of the tire records, as the registration and the query grids show them:
// every title sorts, white banding, a double click on a title border fits the column.
void SetTireColumns(DataGrid &grid);
