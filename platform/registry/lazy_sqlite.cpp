// SQLite, loaded at the first registry call instead of at program start:
// most runs of a program that links the registry (a --help, a browser that
// is only asked for its usage) never open it. Each function below stands in
// for SQLite's own of the same name and calls it through the loaded library;
// when the library is missing, opening the database fails as SQLite's own
// open fails and nothing else is reached.
#include "ce_internal/lazy_library.h"

#pragma GCC visibility push(hidden)
#include <sqlite3.h>
#pragma GCC visibility pop

namespace {

struct Sqlite {
    Sqlite() {
        const ce::LazyLibrary library("libsqlite3.so.0");
        open_v2 = library.Find<decltype(open_v2)>("sqlite3_open_v2");
        close = library.Find<decltype(close)>("sqlite3_close");
        busy_timeout = library.Find<decltype(busy_timeout)>("sqlite3_busy_timeout");
        exec = library.Find<decltype(exec)>("sqlite3_exec");
        errmsg = library.Find<decltype(errmsg)>("sqlite3_errmsg");
        errstr = library.Find<decltype(errstr)>("sqlite3_errstr");
        prepare_v3 = library.Find<decltype(prepare_v3)>("sqlite3_prepare_v3");
        finalize = library.Find<decltype(finalize)>("sqlite3_finalize");
        reset = library.Find<decltype(reset)>("sqlite3_reset");
        clear_bindings = library.Find<decltype(clear_bindings)>("sqlite3_clear_bindings");
        bind_int64 = library.Find<decltype(bind_int64)>("sqlite3_bind_int64");
        bind_text = library.Find<decltype(bind_text)>("sqlite3_bind_text");
        bind_blob = library.Find<decltype(bind_blob)>("sqlite3_bind_blob");
        step = library.Find<decltype(step)>("sqlite3_step");
        column_int64 = library.Find<decltype(column_int64)>("sqlite3_column_int64");
        column_text = library.Find<decltype(column_text)>("sqlite3_column_text");
        column_blob = library.Find<decltype(column_blob)>("sqlite3_column_blob");
        column_bytes = library.Find<decltype(column_bytes)>("sqlite3_column_bytes");
        last_insert_rowid = library.Find<decltype(last_insert_rowid)>("sqlite3_last_insert_rowid");
        changes = library.Find<decltype(changes)>("sqlite3_changes");
    }

    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close) close;
    decltype(&::sqlite3_busy_timeout) busy_timeout;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_errstr) errstr;
    decltype(&::sqlite3_prepare_v3) prepare_v3;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_reset) reset;
    decltype(&::sqlite3_clear_bindings) clear_bindings;
    decltype(&::sqlite3_bind_int64) bind_int64;
    decltype(&::sqlite3_bind_text) bind_text;
    decltype(&::sqlite3_bind_blob) bind_blob;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_blob) column_blob;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_last_insert_rowid) last_insert_rowid;
    decltype(&::sqlite3_changes) changes;
};

const Sqlite& Library() {
    static const Sqlite sqlite;
    return sqlite;
}

}  // namespace

extern "C" {

// The only way in: with no library there is no database, and no statement
// or connection for the functions below to be given.
int sqlite3_open_v2(const char* file, sqlite3** db, int flags, const char* vfs) {
    *db = nullptr;
    return Library().open_v2 ? Library().open_v2(file, db, flags, vfs) : SQLITE_CANTOPEN;
}

int sqlite3_close(sqlite3* db) {
    return Library().close ? Library().close(db) : SQLITE_OK;
}

int sqlite3_busy_timeout(sqlite3* db, int ms) {
    return Library().busy_timeout(db, ms);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error) {
    return Library().exec(db, sql, callback, argument, error);
}

const char* sqlite3_errmsg(sqlite3* db) {
    return Library().errmsg(db);
}

// Also asked when the open itself failed, so also without the library.
const char* sqlite3_errstr(int rc) {
    return Library().errstr ? Library().errstr(rc) : "libsqlite3 cannot be loaded";
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail) {
    return Library().prepare_v3(db, sql, bytes, flags, statement, tail);
}

int sqlite3_finalize(sqlite3_stmt* statement) {
    return Library().finalize(statement);
}

int sqlite3_reset(sqlite3_stmt* statement) {
    return Library().reset(statement);
}

int sqlite3_clear_bindings(sqlite3_stmt* statement) {
    return Library().clear_bindings(statement);
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
    return Library().bind_int64(statement, index, value);
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes, void (*destructor)(void*)) {
    return Library().bind_text(statement, index, text, bytes, destructor);
}

int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* data, int bytes, void (*destructor)(void*)) {
    return Library().bind_blob(statement, index, data, bytes, destructor);
}

int sqlite3_step(sqlite3_stmt* statement) {
    return Library().step(statement);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
    return Library().column_int64(statement, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
    return Library().column_text(statement, column);
}

const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
    return Library().column_blob(statement, column);
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
    return Library().column_bytes(statement, column);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    return Library().last_insert_rowid(db);
}

int sqlite3_changes(sqlite3* db) {
    return Library().changes(db);
}

}  // extern "C"
