/*
 * Keeps runs and their replays in one SQLite file and answers the boards' questions from it. Each
 * call leases a connection from a pool, opening one if none is idle, and works through Query and,
 * where several statements belong together, Transaction. These are locals declared in that order,
 * so they unwind in reverse: statements are reset, an uncommitted transaction is rolled back, and
 * then the connection returns to the pool. A run enters as pending, conclude settles it once, and
 * the boards show it while it is verified and not hidden. SQLite errors travel as StoreError; open
 * turns those it meets into a message.
 */
#include "hosts/server/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace hb::server {

using online::BoardPage;
using online::BoardQuery;
using online::RunStatus;
using online::StoreError;
using online::StoredRun;

namespace {

// How long a writer waits for another (a verifier, a moderator's command)
// before its call fails.
constexpr int kBusyMillis = 10000;

// The schema of version 1. A run is a row of `runs`, its replay a row of
// `replays` with the same number, so that a board's pages read small rows
// only. `n` numbers the runs as they came: the pending are taken oldest
// first. The boards read their partial indexes in their own order.
constexpr const char* kSchema = R"(
CREATE TABLE runs (
    n INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    status INTEGER NOT NULL,
    name TEXT NOT NULL,
    date TEXT NOT NULL,
    day TEXT NOT NULL,
    seed INTEGER NOT NULL,
    daily INTEGER NOT NULL,
    score INTEGER NOT NULL DEFAULT 0,
    phase INTEGER NOT NULL DEFAULT 0,
    ticks INTEGER NOT NULL DEFAULT 0,
    assisted INTEGER NOT NULL DEFAULT 0,
    reason TEXT NOT NULL DEFAULT '',
    hidden INTEGER NOT NULL DEFAULT 0,
    hidden_reason TEXT NOT NULL DEFAULT '',
    claim_hash TEXT NOT NULL
);
CREATE TABLE replays (
    n INTEGER PRIMARY KEY,
    bytes BLOB NOT NULL
);
CREATE INDEX runs_pending ON runs(n) WHERE status = 0;
CREATE INDEX runs_board ON runs(score DESC, phase DESC, date, id) WHERE status = 1 AND hidden = 0;
CREATE INDEX runs_day_board ON runs(day, score DESC, phase DESC, date, id) WHERE status = 1 AND hidden = 0 AND daily = 1;
PRAGMA user_version = 1;
)";

// These numbers are in the file, in the partial indexes and as literals in the SQL below, so they
// can't be renumbered without a migration.
int statusCode(RunStatus s) {
    switch (s) {
        case RunStatus::Pending: return 0;
        case RunStatus::Verified: return 1;
        case RunStatus::Refused: return 2;
    }
    return 0;
}

// A code other than 1 or 2 reads as pending.
RunStatus statusOf(int64_t code) { return code == 1 ? RunStatus::Verified : code == 2 ? RunStatus::Refused : RunStatus::Pending; }

// The columns a StoredRun is read from, in readRun's order.
#define HB_RUN_COLUMNS "id, status, name, date, day, seed, daily, score, phase, ticks, assisted, reason, hidden, hidden_reason"

// The boards' order, and the rows after a cursor's key (?1 score, ?2
// phase, ?3 date, ?4 id) in it, and those before it (with it: up to it);
// "score <= ?1" or "score >= ?1" lets the index start or stop there.
#define HB_BOARD_ORDER " ORDER BY score DESC, phase DESC, date, id"
// Two columns descend and two ascend, so the comparison is spelled out column by column. After the
// key (500, 3, "2024-01-02", "b") come 500/3/"2024-01-02"/"c" and 500/2 with any date, but not
// 500/4. It must agree with HB_BOARD_ORDER, or pages would skip or repeat rows.
#define HB_AFTER_KEY \
    " AND score <= ?1 AND (score < ?1 OR phase < ?2 OR (phase = ?2 AND (date > ?3 OR (date = ?3 AND id > ?4))))"
// The mirror image of HB_AFTER_KEY. It is strict, so the row that owns the key isn't counted among
// those before it.
#define HB_BEFORE_KEY \
    " AND score >= ?1 AND (score > ?1 OR phase > ?2 OR (phase = ?2 AND (date < ?3 OR (date = ?3 AND id < ?4))))"
// Differs from HB_BEFORE_KEY in the last comparison alone, id <= ?4, which lets the key's own row
// in.
#define HB_UP_TO_KEY \
    " AND score >= ?1 AND (score > ?1 OR phase > ?2 OR (phase = ?2 AND (date < ?3 OR (date = ?3 AND id <= ?4))))"
// Has to imply the WHERE of the partial indexes, or SQLite can't use them for the boards.
#define HB_ON_BOARD " WHERE status = 1 AND hidden = 0"
// ?5 follows the key's ?1 to ?4, so a day and a cursor can be bound in the same statement.
#define HB_ON_DAY " AND daily = 1 AND day = ?5"

}  // namespace

// One connection to the file, with its statements prepared once.
class SqliteStore::Connection {
public:
    explicit Connection(const std::string& path) {
        // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use
        // one at the same time. Lease and watchMutex_ see to that.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still leaves a handle, which holds the message and must be
            // closed. The message is copied first, as closing frees it.
            const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError(path + ": " + why);
        }
        // A call that meets another connection's lock retries for up to kBusyMillis, 10 seconds,
        // before it fails with a StoreError.
        sqlite3_busy_timeout(db_, kBusyMillis);
        sqlite3_extended_result_codes(db_, 1);
        // Written ahead: readers go on while one writes. Every commit
        // reaches the disk before the call returns (a run that was
        // answered "pending" is never lost). A file that is not a
        // database fails here, and the connection is closed again.
        try {
            exec("PRAGMA journal_mode = WAL");
            exec("PRAGMA synchronous = FULL");
            exec("PRAGMA foreign_keys = ON");
        } catch (const StoreError&) {
            // The destructor doesn't run for an object whose constructor throws, so the handle is
            // closed here.
            sqlite3_close(db_);
            throw;
        }
    }
    ~Connection() {
        // Statements go first: sqlite3_close refuses a connection that still has some and would
        // leave it open.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }

    [[noreturn]] void fail(const char* what) const {
        // sqlite3_errmsg describes the connection's latest call, so this must be called straight
        // after the one that failed.
        throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_));
    }

    // Runs statements that give no rows.
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied and freed before the throw.
            const std::string why = message != nullptr ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError(why);
        }
    }

    // The statement of this SQL text (one of the file's constants),
    // prepared on first use and kept.
    sqlite3_stmt* statement(const char* sql) {
        // The key is the pointer, not the text. Pass a constant with static storage: a temporary's
        // address could be reused later for other SQL and find the wrong statement.
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) fail("preparing a statement");
        statements_.emplace(sql, stmt);
        return stmt;
    }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

namespace {

using Connection = SqliteStore::Connection;

// A prepared statement in use: bound, stepped, and reset for its next use
// however the call ends.
class Query {
public:
    // The statement is shared by all uses of the same SQL on this connection, so two Query objects
    // for one constant must not be alive together on it.
    Query(Connection& c, const char* sql) : c_(c), stmt_(c.statement(sql)) {}
    ~Query() {
        // A statement that stopped at a row holds its read open until it is reset. Resetting keeps
        // the bindings, so they are cleared separately, which also frees the copied texts and
        // blobs.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound, as setHidden
        // does.
        check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bindBlob(int i, const std::string& bytes) {
        check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int i, int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    // True with a row, false at the end.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        c_.fail("running a statement");
    }
    // Runs a statement that gives no rows: how many rows it changed.
    int run() {
        while (step()) {
        }
        // Counts the rows an UPDATE matched, even where the new value equals the old, so renaming
        // a run to its present name still gives 1. After a statement other than INSERT, UPDATE or
        // DELETE the count would be an earlier one's.
        return sqlite3_changes(c_.db());
    }
    int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string text(int col) const {
        // Reads raw bytes with their length, so a replay with zero bytes in it comes out whole.
        // The pointer lasts only until the next step or reset, hence the copy. It is null for NULL
        // and for an empty blob, and both give an empty string.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        const int n = sqlite3_column_bytes(stmt_, col);
        return p != nullptr ? std::string(p, static_cast<size_t>(n)) : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) c_.fail("binding a value");
    }
    Connection& c_;
    sqlite3_stmt* stmt_;
};

// One transaction: IMMEDIATE for a write (it takes the file's write lock
// at once, so two writers never both read and then collide), deferred for
// a read of several statements. Rolled back unless committed.
class Transaction {
public:
    // If BEGIN fails, the constructor throws and the destructor doesn't run, so there is no
    // rollback of a transaction that didn't start.
    Transaction(Connection& c, bool write) : c_(c) { c_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Transaction() {
        // Calls SQLite directly and ignores the result, since c_.exec would throw from a
        // destructor.
        if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        // done_ is set after COMMIT succeeds; if it throws, the destructor still rolls back.
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

// Goes by column position, so it must change together with HB_RUN_COLUMNS. The query must be
// standing on a row.
StoredRun readRun(const Query& q) {
    StoredRun r;
    r.id = q.text(0);
    r.status = statusOf(q.integer(1));
    r.name = q.text(2);
    r.date = q.text(3);
    r.day = q.text(4);
    r.seed = static_cast<uint32_t>(q.integer(5));
    r.daily = q.integer(6) != 0;
    r.score = static_cast<uint32_t>(q.integer(7));
    r.phase = static_cast<uint32_t>(q.integer(8));
    r.ticks = static_cast<uint64_t>(q.integer(9));
    r.assisted = q.integer(10) != 0;
    r.reason = q.text(11);
    r.hidden = q.integer(12) != 0;
    r.hiddenReason = q.text(13);
    return r;
}

// Fills ?1 to ?4 as the key macros number them. A statement without those parameters would fail on
// the bind.
void bindKey(Query& q, const online::BoardKey& key) {
    q.bind(1, int64_t{key.score}).bind(2, int64_t{key.phase}).bind(3, key.date).bind(4, key.id);
}

}  // namespace

// Borrows a connection for the length of one call. The pool grows to the largest number of leases
// held at once and doesn't shrink while the store lives. The lease must end before its store does.
class SqliteStore::Lease {
public:
    explicit Lease(SqliteStore& store) : store_(store) {
        {
            std::lock_guard<std::mutex> lock(store_.mutex_);
            if (!store_.idle_.empty()) {
                c_ = std::move(store_.idle_.back());
                store_.idle_.pop_back();
            }
        }
        // Opens outside the lock, so other threads aren't held up by file work.
        if (!c_) c_ = std::make_unique<Connection>(store_.path_);
    }
    ~Lease() {
        std::lock_guard<std::mutex> lock(store_.mutex_);
        // The connection goes back after an error too, with its prepared statements kept for the
        // next lease.
        store_.idle_.push_back(std::move(c_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() const { return *c_; }

private:
    SqliteStore& store_;
    std::unique_ptr<Connection> c_;
};

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)) {}

// Defined here, where Connection is a complete type, as deleting one through a unique_ptr
// requires.
SqliteStore::~SqliteStore() = default;

// data_version changes on a connection when some other connection has committed, in this process
// or another. The watcher therefore keeps a connection of its own that does no writing; a leased
// one would miss its own commits. Values can be compared with each other only while this same
// connection lives.
uint64_t SqliteStore::version() {
    std::lock_guard lock(watchMutex_);
    if (!watch_) watch_ = std::make_unique<Connection>(path_);
    Query q(*watch_, "PRAGMA data_version");
    return q.step() ? static_cast<uint64_t>(q.integer(0)) : 0;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = dir + ": " + ec.message();
        return nullptr;
    }
    std::unique_ptr<SqliteStore> store(new SqliteStore((std::filesystem::path(dir) / "runs.sqlite3").string()));
    try {
        Lease lease(*store);
        Connection& c = *lease;
        // The version is read and the tables are made under one write lock. If two servers start
        // on an empty folder, the second waits, then reads version 1 and creates nothing.
        Transaction tx(c, true);
        int64_t version = 0;
        {
            Query q(c, "PRAGMA user_version");
            if (q.step()) version = q.integer(0);
        }
        // Returning here rolls back, so a file with a newer schema is left as it was.
        if (version > kSchemaVersion) {
            error = store->path_ + ": its schema is version " + std::to_string(version) + ", newer than this server's " +
                    std::to_string(kSchemaVersion);
            return nullptr;
        }
        // A fresh file reports version 0. The schema sets user_version inside the same
        // transaction, so a failure halfway leaves version 0 and no tables.
        if (version == 0) c.exec(kSchema);
        tx.commit();
    } catch (const StoreError& e) {
        error = store->path_ + ": " + e.what();
        return nullptr;
    }
    return store;
}

// Gives false and fills existing when the id is already there, whatever its status. The write lock
// is held from the look-up to the insert, so two submissions of one run can't both find it
// missing.
bool SqliteStore::add(const online::Submission& s, StoredRun& existing) {
    Lease lease(*this);
    Connection& c = *lease;
    Transaction tx(c, true);
    {
        Query q(c, "SELECT " HB_RUN_COLUMNS " FROM runs WHERE id = ?1");
        q.bind(1, s.id);
        if (q.step()) {
            existing = readRun(q);
            return false;
        }
    }
    int64_t n = 0;
    {
        Query q(c,
                "INSERT INTO runs (id, status, name, date, day, seed, daily, claim_hash) "
                "VALUES (?1, 0, ?2, ?3, ?4, ?5, ?6, ?7)");
        // Score, phase, ticks and assisted keep the schema's zeros until conclude fills them in.
        q.bind(1, s.id).bind(2, s.name).bind(3, s.date).bind(4, s.day).bind(5, int64_t{s.seed}).bind(6, int64_t{s.daily});
        q.bind(7, s.claimHash);
        q.run();
        // n is the table's INTEGER PRIMARY KEY and thus its rowid, so this is the number just
        // given. The replay is stored under it.
        n = sqlite3_last_insert_rowid(c.db());
    }
    {
        Query q(c, "INSERT INTO replays (n, bytes) VALUES (?1, ?2)");
        q.bind(1, n).bindBlob(2, s.replay);
        q.run();
    }
    tx.commit();
    return true;
}

std::optional<StoredRun> SqliteStore::find(const std::string& id) {
    Lease lease(*this);
    Query q(*lease, "SELECT " HB_RUN_COLUMNS " FROM runs WHERE id = ?1");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    return readRun(q);
}

// Looks at neither status nor hidden, so a caller that must hold back a pending or hidden run's
// replay has to check that itself.
std::optional<std::string> SqliteStore::replay(const std::string& id) {
    Lease lease(*this);
    Query q(*lease, "SELECT replays.bytes FROM runs JOIN replays ON replays.n = runs.n WHERE runs.id = ?1");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    return q.text(0);
}

std::vector<std::string> SqliteStore::pending(size_t most) {
    Lease lease(*this);
    Query q(*lease, "SELECT id FROM runs WHERE status = 0 ORDER BY n LIMIT ?1");
    // Without the bound a huge count would turn negative in the cast, and SQLite takes a negative
    // LIMIT as no limit.
    q.bind(1, static_cast<int64_t>(std::min<size_t>(most, INT64_MAX)));
    std::vector<std::string> ids;
    while (q.step()) ids.push_back(q.text(0));
    return ids;
}

// The first verdict stands. status = 0 in the WHERE makes a second one for the same run change
// nothing and return false, as does a run withdrawn while it was being verified.
bool SqliteStore::conclude(const std::string& id, const online::Outcome& o) {
    Lease lease(*this);
    Connection& c = *lease;
    Transaction tx(c, true);
    Query q(c,
            "UPDATE runs SET status = ?2, score = ?3, phase = ?4, ticks = ?5, assisted = ?6, reason = ?7 "
            "WHERE id = ?1 AND status = 0");
    q.bind(1, id).bind(2, int64_t{statusCode(o.status)}).bind(3, int64_t{o.score}).bind(4, int64_t{o.phase});
    q.bind(5, static_cast<int64_t>(o.ticks)).bind(6, int64_t{o.assisted}).bind(7, o.reason);
    const bool changed = q.run() == 1;
    tx.commit();
    return changed;
}

BoardPage SqliteStore::board(const BoardQuery& query) {
    static constexpr const char* kAll = "SELECT " HB_RUN_COLUMNS " FROM runs" HB_ON_BOARD HB_BOARD_ORDER " LIMIT ?6";
    static constexpr const char* kAllAfter =
        "SELECT " HB_RUN_COLUMNS " FROM runs" HB_ON_BOARD HB_AFTER_KEY HB_BOARD_ORDER " LIMIT ?6";
    static constexpr const char* kDay = "SELECT " HB_RUN_COLUMNS " FROM runs" HB_ON_BOARD HB_ON_DAY HB_BOARD_ORDER " LIMIT ?6";
    static constexpr const char* kDayAfter =
        "SELECT " HB_RUN_COLUMNS " FROM runs" HB_ON_BOARD HB_ON_DAY HB_AFTER_KEY HB_BOARD_ORDER " LIMIT ?6";
    // The rows up to a key, with it: the places before a page's first.
    static constexpr const char* kCountAll =
        "SELECT COUNT(*) FROM runs" HB_ON_BOARD HB_UP_TO_KEY;
    static constexpr const char* kCountDay =
        "SELECT COUNT(*) FROM runs" HB_ON_BOARD HB_ON_DAY HB_UP_TO_KEY;

    BoardPage page;
    std::optional<online::BoardKey> after;
    if (query.after) {
        after = online::parseCursor(*query.after);
        // A cursor that can't be parsed gives an empty page without a next cursor, not an error.
        if (!after) return page;
    }
    // A limit of 0 becomes 1 and one of 500 becomes 100.
    const size_t limit = std::clamp<size_t>(query.limit, 1, 100);
    Lease lease(*this);
    Connection& c = *lease;
    // A page after a cursor counts the rows before it in the same snapshot
    // as it reads its own; the first page is one statement.
    std::optional<Transaction> tx;
    // Without the shared snapshot, a run verified between the count and the read could shift the
    // places against the rows.
    if (after) tx.emplace(c, false);
    size_t place = 1;
    if (after) {
        Query q(c, query.day ? kCountDay : kCountAll);
        bindKey(q, *after);
        if (query.day) q.bind(5, *query.day);
        // The cursor names the last row of the page before, and the count includes it: after a
        // first page of 50 the count is 50 and this page starts at place 51. The key is compared
        // by value, so it still works if that row has since been hidden; the count is then 49 and
        // the page starts at 50.
        if (q.step()) place += static_cast<size_t>(q.integer(0));
    }
    {
        Query q(c, query.day ? (after ? kDayAfter : kDay) : (after ? kAllAfter : kAll));
        if (after) bindKey(q, *after);
        // Bound only with a day: the statements for all days that stop at ?4 would refuse a fifth
        // parameter.
        if (query.day) q.bind(5, *query.day);
        // One row more than the page: whether a next page has any.
        q.bind(6, static_cast<int64_t>(limit + 1));
        while (q.step()) {
            if (page.rows.size() == limit) {
                // The cursor is taken from the last row kept, not the extra one, which then opens
                // the next page. With limit 50, the 51st row sets next and is dropped.
                const StoredRun& last = page.rows.back().run;
                page.next = online::cursorText({last.score, last.phase, last.date, last.id});
                break;
            }
            page.rows.push_back({place++, readRun(q)});
        }
    }
    if (tx) tx->commit();
    return page;
}

// Counts the rows ahead and adds one, so the top run is at 1. A run that is unknown, pending,
// refused or hidden has no place.
std::optional<size_t> SqliteStore::place(const std::string& id) {
    static constexpr const char* kBefore = "SELECT COUNT(*) FROM runs" HB_ON_BOARD HB_BEFORE_KEY;
    Lease lease(*this);
    Connection& c = *lease;
    // Keeps the run's key and the count in one snapshot.
    Transaction tx(c, false);
    online::BoardKey key;
    {
        Query q(c, "SELECT score, phase, date, id FROM runs" HB_ON_BOARD " AND id = ?1");
        q.bind(1, id);
        if (!q.step()) return std::nullopt;
        key = {static_cast<uint32_t>(q.integer(0)), static_cast<uint32_t>(q.integer(1)), q.text(2), q.text(3)};
    }
    size_t before = 0;
    {
        Query q(c, kBefore);
        bindKey(q, key);
        if (q.step()) before = static_cast<size_t>(q.integer(0));
    }
    tx.commit();
    return before + 1;
}

// Works on a run of any status, so a pending one can be hidden before it reaches a board. Hiding
// again replaces the reason, and unhiding clears it; both return true as long as the id exists.
bool SqliteStore::setHidden(const std::string& id, bool hidden, const std::string& reason) {
    Lease lease(*this);
    Connection& c = *lease;
    Transaction tx(c, true);
    Query q(c, "UPDATE runs SET hidden = ?2, hidden_reason = ?3 WHERE id = ?1");
    q.bind(1, id).bind(2, int64_t{hidden}).bind(3, hidden ? reason : std::string());
    const bool changed = q.run() == 1;
    tx.commit();
    return changed;
}

// An unknown id and a wrong claim hash both give false, and the caller can't tell which it was.
bool SqliteStore::rename(const std::string& id, const std::string& claimHash, const std::string& name) {
    Lease lease(*this);
    Connection& c = *lease;
    Transaction tx(c, true);
    Query q(c, "UPDATE runs SET name = ?3 WHERE id = ?1 AND claim_hash = ?2");
    q.bind(1, id).bind(2, claimHash).bind(3, name);
    const bool changed = q.run() == 1;
    tx.commit();
    return changed;
}

bool SqliteStore::withdraw(const std::string& id, const std::string& claimHash) {
    Lease lease(*this);
    Connection& c = *lease;
    Transaction tx(c, true);
    int64_t n = 0;
    {
        // The claim hash is checked here once; the deletes below go by n, under the same write
        // lock.
        Query q(c, "SELECT n FROM runs WHERE id = ?1 AND claim_hash = ?2");
        q.bind(1, id).bind(2, claimHash);
        if (!q.step()) return false;
        n = q.integer(0);
    }
    {
        // The schema declares no foreign key between the tables, so the replay has to be deleted
        // explicitly or it would stay behind. With both rows gone, the same run can be added again
        // as new.
        Query q(c, "DELETE FROM replays WHERE n = ?1");
        q.bind(1, n).run();
    }
    {
        Query q(c, "DELETE FROM runs WHERE n = ?1");
        q.bind(1, n).run();
    }
    tx.commit();
    return true;
}

}  // namespace hb::server
