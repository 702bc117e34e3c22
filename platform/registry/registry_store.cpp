// The registry's SQLite storage. All SQL here is constant text with bound
// parameters; names and data never become part of a statement.
#include "registry_store.h"

#include <ce/winerror.h>
#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/registry_repair.h>
#include <ce_internal/text.h>

#include <sqlite3.h>

#include "ce_internal/fold_case.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

namespace ce::registry {

// The process's one connection, to the database of the device it last used,
// with the statements compiled on it. Compiling a statement costs far more
// than running one of these small queries, and every registry call runs a
// few, so each is compiled once per connection and reset after each use.
// Everything here is used only under `mutex`.
struct Connection {
    std::mutex mutex;
    std::string path;
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements;

    // Sets *out to the compiled form of `sql`, compiling it on first use; an SQLite result.
    int Prepare(std::string_view sql, sqlite3_stmt** out) {
        if (auto found = statements.find(sql); found != statements.end()) {
            *out = found->second;
            return SQLITE_OK;
        }
        *out = nullptr;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                          nullptr);
        if (rc != SQLITE_OK) return rc;
        statements.emplace(sql, stmt);
        *out = stmt;
        return SQLITE_OK;
    }

    // Statements must go first: a connection with live statements does not close.
    void Close() {
        for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
        statements.clear();
        sqlite3_close(db);
        db = nullptr;
        path.clear();
    }
};

namespace {

Connection& TheConnection() { return ProcessWide<Connection>(); }

// Runs one statement without parameters or rows (BEGIN, COMMIT, ROLLBACK).
int Execute(Connection& connection, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = connection.Prepare(sql, &stmt);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// How long a process waits for another one's write before giving up.
constexpr int kBusyTimeoutMs = 15000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, written INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold, written) VALUES"
    " (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT', 0),"
    " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0),"
    " (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0);";

// The device error code for an SQLite result.
LONG ErrorFromSqlite(int rc) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Now, in FILETIME ticks (100 ns since 1601).
uint64_t FileTimeNow() {
    using namespace std::chrono;
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(since1970 / 100) + 116444736000000000ULL;
}

// What is wrong with an open database, by SQLite's own check of its pages:
// "" when nothing is, else SQLite's words. A database cut short or filled
// with garbage past its first page opens without complaint and fails here.
std::string DamageOf(sqlite3* db, int* rc) {
    std::string verdict;
    *rc = sqlite3_exec(
        db, "PRAGMA quick_check(1)",
        [](void* out, int columns, char** values, char**) {
            if (columns > 0 && values[0]) *static_cast<std::string*>(out) = values[0];
            return 0;
        },
        &verdict, nullptr);
    if (*rc != SQLITE_OK) return sqlite3_errmsg(db);
    if (verdict == "ok") return {};
    *rc = SQLITE_CORRUPT;
    return verdict;
}

bool IsDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Tells the person at the terminal, once per database and process, why the
// registry cannot be used: the device API's codes say little ("registry I/O
// failed"). A damaged database comes with the command that repairs it.
void ReportOpenFailure(const std::string& path, int rc, const std::string& problem) {
    struct Told {
        std::mutex lock;
        std::set<std::string> paths;
    };
    Told& told = ProcessWide<Told>();
    std::lock_guard<std::mutex> hold(told.lock);
    if (!told.paths.insert(path).second) return;
    if (IsDamage(rc)) {
        std::fprintf(stderr,
                     "ombrix registry: cannot open %s: %s; \"ombrix-install --device %s\" moves it aside and makes a "
                     "fresh one\n",
                     path.c_str(), problem.c_str(), DeviceFolder().c_str());
    } else if ((rc & 0xff) == SQLITE_READONLY || access(path.substr(0, path.rfind('/')).c_str(), W_OK) != 0) {
        std::fprintf(stderr, "ombrix registry: cannot open %s: read-only (%s)\n", path.c_str(), problem.c_str());
    } else {
        std::fprintf(stderr, "ombrix registry: cannot open %s: %s\n", path.c_str(), problem.c_str());
    }
}

// Opens (creating when new) the database at `path` in WAL mode.
LONG OpenDatabase(const std::string& path, sqlite3** out) {
    sqlite3* db = nullptr;
    std::string problem;
    // SQLite's words for a failure, taken before a later call replaces them.
    auto failed = [&](int rc) {
        if (rc != SQLITE_OK && problem.empty()) problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        return rc != SQLITE_OK;
    };
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (!failed(rc)) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // FULL: a committed change is on disk when the call returns.
    if (!failed(rc)) rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    if (!failed(rc)) rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (!failed(rc)) {
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        failed(rc);
        const int end = sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = end;
    }
    if (!failed(rc)) problem = DamageOf(db, &rc);
    if (rc != SQLITE_OK) {
        ReportOpenFailure(path, rc, problem);
        sqlite3_close(db);
        return ErrorFromSqlite(rc);
    }
    *out = db;
    return ERROR_SUCCESS;
}

// One use of a connection's compiled statement, reset and unbound on every
// path so that it holds no lock and no value past its use. A function never
// has two uses of the same text alive at once.
class Statement {
public:
    Statement(Connection& connection, std::string_view sql) { rc_ = connection.Prepare(sql, &stmt_); }
    ~Statement() {
        if (!stmt_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& Bind(int index, std::wstring_view text) {
        const std::string utf8 = ToUtf8(text);
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, std::span<const BYTE> data) {
        // A zero-length blob must stay a blob, not become NULL.
        static const BYTE kNothing = 0;
        const void* bytes = data.empty() ? &kNothing : data.data();
        if (data.size() > static_cast<size_t>(INT32_MAX)) rc_ = SQLITE_TOOBIG;
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_blob(stmt_, index, bytes, static_cast<int>(data.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() {
        if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW) return rc_;
        return sqlite3_step(stmt_);
    }
    int64_t Integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::wstring Text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes ? FromUtf8(std::string_view(bytes, sqlite3_column_bytes(stmt_, column))) : std::wstring();
    }
    std::vector<BYTE> Blob(int column) const {
        const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return bytes ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

// Runs a statement that returns no rows; a device error code.
LONG Run(Statement& statement) {
    const int rc = statement.Step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : ErrorFromSqlite(rc);
}

}  // namespace

std::wstring FoldName(std::wstring_view name) {
    std::wstring folded(name);
    for (auto& c : folded) c = ce::kernel::FoldCase(c);
    return folded;
}

Transaction::Transaction(Mode mode) : lock_(TheConnection().mutex), status_(ERROR_SUCCESS) {
    Connection& connection = TheConnection();
    const std::string path = PlatformStateDir() + "/registry.db";
    if (connection.db && connection.path != path) connection.Close();
    if (!connection.db) {
        status_ = OpenDatabase(path, &connection.db);
        if (status_ != ERROR_SUCCESS) return;
        connection.path = path;
    }
    connection_ = &connection;
    const int rc = Execute(connection, mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    status_ = ErrorFromSqlite(rc);
    open_ = status_ == ERROR_SUCCESS;
}

Transaction::~Transaction() {
    if (open_) Execute(*connection_, "ROLLBACK");
}

LONG Transaction::Commit() {
    if (!open_) return status_;
    const int rc = Execute(*connection_, "COMMIT");
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc);
    open_ = false;
    return ERROR_SUCCESS;
}

LONG Transaction::KeyExists(KeyId key) {
    Statement s(*connection_, "SELECT 1 FROM keys WHERE id = ?1");
    const int rc = s.Bind(1, key).Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorFromSqlite(rc);
}

LONG Transaction::FindChild(KeyId parent, std::wstring_view name, KeyId* child) {
    Statement s(*connection_, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    const int rc = s.Bind(1, parent).Bind(2, FoldName(name)).Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    *child = s.Integer(0);
    return ERROR_SUCCESS;
}

LONG Transaction::CreateChild(KeyId parent, std::wstring_view name, KeyId* child) {
    Statement s(*connection_, "INSERT INTO keys(parent, name, fold, written) VALUES (?1, ?2, ?3, ?4)");
    const LONG error = Run(s.Bind(1, parent).Bind(2, name).Bind(3, FoldName(name)).Bind(4, static_cast<int64_t>(FileTimeNow())));
    if (error != ERROR_SUCCESS) return error;
    *child = sqlite3_last_insert_rowid(connection_->db);
    return Touch(parent);
}

LONG Transaction::DeleteTree(KeyId key) {
    Statement values(*connection_,
                     "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                     " DELETE FROM vals WHERE key IN tree");
    LONG error = Run(values.Bind(1, key));
    if (error != ERROR_SUCCESS) return error;
    Statement keys(*connection_,
                   "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                   " DELETE FROM keys WHERE id IN tree");
    return Run(keys.Bind(1, key));
}

LONG Transaction::GetValue(KeyId key, std::wstring_view name, StoredValue* value) {
    Statement s(*connection_, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
    const int rc = s.Bind(1, key).Bind(2, FoldName(name)).Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    value->name = s.Text(0);
    value->type = static_cast<DWORD>(s.Integer(1));
    value->data = s.Blob(2);
    return ERROR_SUCCESS;
}

LONG Transaction::SetValue(KeyId key, std::wstring_view name, DWORD type, std::span<const BYTE> data) {
    // A value written again keeps its place in the enumeration and the name's first spelling.
    Statement s(*connection_,
                "INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    const LONG error = Run(s.Bind(1, key).Bind(2, name).Bind(3, FoldName(name)).Bind(4, static_cast<int64_t>(type)).Bind(5, data));
    return error != ERROR_SUCCESS ? error : Touch(key);
}

LONG Transaction::DeleteValue(KeyId key, std::wstring_view name) {
    Statement s(*connection_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    const LONG error = Run(s.Bind(1, key).Bind(2, FoldName(name)));
    if (error != ERROR_SUCCESS) return error;
    if (sqlite3_changes(connection_->db) == 0) return ERROR_FILE_NOT_FOUND;
    return Touch(key);
}

LONG Transaction::SubKeyAt(KeyId key, DWORD index, std::wstring* name, uint64_t* lastWrite) {
    Statement s(*connection_, "SELECT name, written FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    const int rc = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    *name = s.Text(0);
    *lastWrite = static_cast<uint64_t>(s.Integer(1));
    return ERROR_SUCCESS;
}

LONG Transaction::ValueAt(KeyId key, DWORD index, StoredValue* value) {
    Statement s(*connection_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    const int rc = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    value->name = s.Text(0);
    value->type = static_cast<DWORD>(s.Integer(1));
    value->data = s.Blob(2);
    return ERROR_SUCCESS;
}

LONG Transaction::Summary(KeyId key, KeySummary* out) {
    // SQLite counts a text's length in code points: wide characters on this host.
    Statement keys(*connection_, "SELECT count(*), ifnull(max(length(name)), 0) FROM keys WHERE parent = ?1");
    int rc = keys.Bind(1, key).Step();
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    out->subKeys = static_cast<DWORD>(keys.Integer(0));
    out->maxSubKeyLen = static_cast<DWORD>(keys.Integer(1));

    Statement values(*connection_, "SELECT count(*), ifnull(max(length(name)), 0), ifnull(max(length(data)), 0) FROM vals WHERE key = ?1");
    rc = values.Bind(1, key).Step();
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    out->values = static_cast<DWORD>(values.Integer(0));
    out->maxValueNameLen = static_cast<DWORD>(values.Integer(1));
    out->maxValueLen = static_cast<DWORD>(values.Integer(2));

    Statement self(*connection_, "SELECT written FROM keys WHERE id = ?1");
    rc = self.Bind(1, key).Step();
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    out->lastWrite = static_cast<uint64_t>(self.Integer(0));
    return ERROR_SUCCESS;
}

LONG Transaction::Touch(KeyId key) {
    Statement s(*connection_, "UPDATE keys SET written = ?2 WHERE id = ?1");
    return Run(s.Bind(1, key).Bind(2, static_cast<int64_t>(FileTimeNow())));
}

RegistryRepair RepairRegistry() {
    RegistryRepair outcome;
    const std::string path = PlatformStateDir() + "/registry.db";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return outcome;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        outcome.problem = DamageOf(db, &rc);
    } else {
        outcome.problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    sqlite3_close(db);
    // Only damage moves a database aside: one that is busy or cannot be
    // read for another reason (a read-only folder) is kept as it is.
    if (!IsDamage(rc)) {
        outcome.problem.clear();
        return outcome;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    outcome.movedTo = path + ".broken-" + stamp;
    // Its journals belong to it: beside a fresh database they would be taken for its own.
    for (const char* part : {"", "-wal", "-shm"}) {
        const std::string from = path + part;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, outcome.movedTo + part, ec);
        if (ec) {
            outcome.failure = ec.message();
            return outcome;
        }
    }
    return outcome;
}

}  // namespace ce::registry
