/* The reference for the .xlsx export figure: the barest program that writes the same cells
 * with libxlsxwriter. It reads the rows of a table into memory first (the export starts from
 * a list already loaded), then writes a title row and one row per record over the given
 * number of columns, the table's fields repeated in turn: date columns as numbers with a
 * date format, number columns as numbers, the rest as text, nulls left blank.
 * Usage: xlsxref DATABASE TABLE COLUMNS OUTPUT.xlsx; prints the seconds of the writing. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

enum { BLANK, NUMBER, DATE, TEXT };
struct Value {
    int kind;
    double number;
    char *text;
};

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: xlsxref DATABASE TABLE COLUMNS OUTPUT.xlsx\n");
        return 2;
    }
    const int columns = atoi(argv[3]);
    sqlite3 *db = NULL;
    sqlite3_stmt *st = NULL;
    char sql[512];
    snprintf(sql, sizeof sql, "select * from \"%s\"", argv[2]);
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK
        || sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "xlsxref: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int fields = sqlite3_column_count(st);
    int *kinds = malloc(sizeof(int) * fields);
    char **names = malloc(sizeof(char *) * fields);
    for (int f = 0; f < fields; ++f) {
        names[f] = strdup(sqlite3_column_name(st, f));
        const char *type = sqlite3_column_decltype(st, f);
        kinds[f] = !type ? TEXT : strstr(type, "datetime") ? DATE : strstr(type, "double") || strstr(type, "integer") ? NUMBER : TEXT;
    }
    size_t rows = 0, capacity = 1024;
    struct Value *values = malloc(sizeof(struct Value) * capacity * fields);
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (rows == capacity) {
            capacity *= 2;
            values = realloc(values, sizeof(struct Value) * capacity * fields);
        }
        for (int f = 0; f < fields; ++f) {
            struct Value *v = &values[rows * fields + f];
            v->text = NULL;
            if (sqlite3_column_type(st, f) == SQLITE_NULL) {
                v->kind = BLANK;
            } else if (kinds[f] == TEXT) {
                v->kind = TEXT;
                v->text = strdup((const char *)sqlite3_column_text(st, f));
            } else {
                v->kind = kinds[f];
                v->number = sqlite3_column_double(st, f);
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);

    const double start = now();
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
    lxw_workbook *book = workbook_new_opt(argv[4], &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, NULL);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, (lxw_col_t)c, names[c % fields], NULL);
    for (size_t r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const struct Value *v = &values[r * fields + c % fields];
            if (v->kind == NUMBER)
                worksheet_write_number(sheet, (lxw_row_t)(r + 1), (lxw_col_t)c, v->number, NULL);
            else if (v->kind == DATE)
                worksheet_write_number(sheet, (lxw_row_t)(r + 1), (lxw_col_t)c, v->number, date);
            else if (v->kind == TEXT && v->text[0])
                worksheet_write_string(sheet, (lxw_row_t)(r + 1), (lxw_col_t)c, v->text, NULL);
        }
    const lxw_error error = workbook_close(book);
    const double seconds = now() - start;
    if (error != LXW_NO_ERROR) {
        fprintf(stderr, "xlsxref: %s\n", lxw_strerror(error));
        return 1;
    }
    printf("%zu rows x %d columns written in %.3f s\n", rows, columns, seconds);
    sqlite3_close(db);
    return 0;
}
