// The online table's store, as any store must behave (online/Store.h):
// written against online::Store alone, with a backend that makes a fresh
// store and opens it again, so that every engine behind the interface runs
// the same suite. SQLite's own: its file and schema's version, a file of a
// later version or none at all.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRuns.h"
#include "hosts/server/SqliteStore.h"
#include "online/Runs.h"
#include "online/Store.h"

#include <sqlite3.h>

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using online::BoardQuery;
using online::Outcome;
using online::RunStatus;
using online::StoredRun;
using online::Submission;

// A backend for the suite: a store with nothing in it, and the same store
// opened again (a restart of the server).
struct Backend {
    const char* name;
    std::function<std::unique_ptr<online::Store>(const std::string& test)> fresh;
    std::function<std::unique_ptr<online::Store>(const std::string& test)> reopen;
};
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

fs::path sqliteDir(const std::string& test) { return fs::path(::testing::TempDir()) / ("online_store_" + test); }

std::unique_ptr<online::Store> openSqlite(const std::string& test) {
    std::string error;
    std::unique_ptr<online::Store> store = server::SqliteStore::open(sqliteDir(test).string(), error);
    EXPECT_TRUE(store) << error;
    return store;
}

const Backend kSqlite = {
    "Sqlite",
    [](const std::string& test) {
        fs::remove_all(sqliteDir(test));
        return openSqlite(test);
    },
    openSqlite,
};

// A submission whose id is made of `key`; sent on `day` at `time`.
Submission sent(const std::string& key, const std::string& day = "2027-01-04", const std::string& time = "09:30:00",
                bool daily = false) {
    Submission s;
    s.id = online::sha256Hex(key);
    s.replay = "highway-replay 1\nseed 1\n# " + key + "\n";
    s.name = "Rita";
    s.claimHash = online::sha256Hex("claim " + key);
    s.date = day + "T" + time + "Z";
    s.day = day;
    s.seed = 1;
    s.daily = daily;
    return s;
}

Outcome verified(uint32_t score, uint32_t phase, bool assisted = false) {
    Outcome o;
    o.status = RunStatus::Verified;
    o.score = score;
    o.phase = phase;
    o.ticks = 1000 + score;
    o.assisted = assisted;
    return o;
}

class StoreConformance : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        test_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : test_)
            if (c == '/') c = '_';
        store_ = GetParam().fresh(test_);
        ASSERT_TRUE(store_);
    }
    void reopen() {
        store_.reset();
        store_ = GetParam().reopen(test_);
        ASSERT_TRUE(store_);
    }
    // Adds a run that must be new.
    void add(const Submission& s) {
        StoredRun existing;
        ASSERT_TRUE(store_->add(s, existing)) << s.id;
    }
    // The ids of a board's rows, and their places in order.
    std::vector<std::string> ids(const online::BoardPage& page) {
        std::vector<std::string> out;
        for (const online::BoardRow& r : page.rows) out.push_back(r.run.id);
        return out;
    }

    std::string test_;
    std::unique_ptr<online::Store> store_;
};

TEST_P(StoreConformance, KeepsARunAndOnlyOneOfAnId) {
    online::Store& store = *store_;
    Submission s = sent("a");
    s.seed = 4000000000u;  // the top of 32 bits
    s.daily = true;
    add(s);
    const std::optional<StoredRun> found = store.find(s.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, s.id);
    EXPECT_EQ(found->status, RunStatus::Pending);
    EXPECT_EQ(found->name, "Rita");
    EXPECT_EQ(found->date, "2027-01-04T09:30:00Z");
    EXPECT_EQ(found->day, "2027-01-04");
    EXPECT_EQ(found->seed, 4000000000u);
    EXPECT_TRUE(found->daily);
    EXPECT_FALSE(found->hidden);
    EXPECT_EQ(store.replay(s.id), std::optional<std::string>(s.replay));

    // The same id again, from someone else: nothing changes, the first is told.
    Submission again = sent("a");
    again.name = "Zé";
    again.claimHash = online::sha256Hex("another claim");
    StoredRun existing;
    EXPECT_FALSE(store.add(again, existing));
    EXPECT_EQ(existing.id, s.id);
    EXPECT_EQ(existing.name, "Rita");
    EXPECT_EQ(store.find(s.id)->name, "Rita");

    EXPECT_FALSE(store.find(online::sha256Hex("nothing")));
    EXPECT_FALSE(store.replay(online::sha256Hex("nothing")));
    // A replay's bytes are kept as they are, NULs and all.
    Submission binary = sent("binary");
    binary.replay = std::string("a\0b\xff", 4);
    add(binary);
    EXPECT_EQ(store.replay(binary.id), std::optional<std::string>(binary.replay));
}

TEST_P(StoreConformance, GivesThePendingOldestFirstAndAgainAfterAReopen) {
    // Sent in this order, with dates that do not say it (the same second).
    const std::vector<std::string> keys = {"p3", "p1", "p4", "p2", "p5"};
    std::vector<std::string> order;
    for (const std::string& k : keys) {
        add(sent(k));
        order.push_back(online::sha256Hex(k));
    }
    EXPECT_EQ(store_->pending(100), order);
    EXPECT_EQ(store_->pending(2), std::vector<std::string>(order.begin(), order.begin() + 2));
    EXPECT_TRUE(store_->conclude(order[1], verified(10, 1)));
    reopen();
    const std::vector<std::string> left = {order[0], order[2], order[3], order[4]};
    EXPECT_EQ(store_->pending(100), left);
    EXPECT_EQ(store_->find(order[1])->status, RunStatus::Verified);
}

TEST_P(StoreConformance, ConcludesARunOnlyOnce) {
    online::Store& store = *store_;
    add(sent("v"));
    add(sent("r"));
    const std::string v = online::sha256Hex("v"), r = online::sha256Hex("r");
    EXPECT_TRUE(store.conclude(v, verified(408, 2, true)));
    Outcome refused;
    refused.status = RunStatus::Refused;
    refused.reason = "no game ended";
    EXPECT_TRUE(store.conclude(r, refused));
    // A second verdict changes nothing.
    EXPECT_FALSE(store.conclude(v, verified(9999, 9)));
    EXPECT_FALSE(store.conclude(r, verified(9999, 9)));
    EXPECT_FALSE(store.conclude(online::sha256Hex("nothing"), verified(1, 1)));

    const StoredRun a = *store.find(v);
    EXPECT_EQ(a.status, RunStatus::Verified);
    EXPECT_EQ(a.score, 408u);
    EXPECT_EQ(a.phase, 2u);
    EXPECT_EQ(a.ticks, 1408u);
    EXPECT_TRUE(a.assisted);
    const StoredRun b = *store.find(r);
    EXPECT_EQ(b.status, RunStatus::Refused);
    EXPECT_EQ(b.reason, "no game ended");
    EXPECT_TRUE(store.pending(10).empty());
}

// The version a cache of boards goes by changes with every write, through
// this store or another opened on the same table (another process: a
// moderator's --hide), and not with reads.
TEST_P(StoreConformance, ItsVersionChangesWithEveryWriteAndNotWithReads) {
    online::Store& store = *store_;
    std::unique_ptr<online::Store> other = GetParam().reopen(test_);
    ASSERT_TRUE(other);
    const std::string id = online::sha256Hex("w");
    uint64_t last = store.version();
    const auto changed = [&](const char* what) {
        const uint64_t now = store.version();
        EXPECT_NE(now, last) << what;
        last = now;
    };
    add(sent("w"));
    changed("add");
    EXPECT_TRUE(store.conclude(id, verified(10, 1)));
    changed("conclude");
    EXPECT_TRUE(other->setHidden(id, true, "spam"));
    changed("hidden from another store");
    EXPECT_TRUE(other->rename(id, online::sha256Hex("claim w"), "Bia"));
    changed("renamed from another store");
    store.board({});
    store.find(id);
    other->board({});
    EXPECT_EQ(store.version(), last) << "reads";
    EXPECT_TRUE(store.withdraw(id, online::sha256Hex("claim w")));
    changed("withdraw");
}

// Nine runs: verified with scores, phases and dates that order them on
// every key of the board's order, plus a pending, a refused and a hidden
// run, and daily runs of two days.
class Boards : public StoreConformance {
protected:
    void SetUp() override {
        StoreConformance::SetUp();
        struct Row {
            const char* key;
            uint32_t score, phase;
            const char* day;
            const char* time;
            bool daily;
        };
        const Row rows[] = {
            {"b", 500, 3, "2027-01-04", "10:00:00", true},  {"a", 500, 3, "2027-01-04", "10:00:00", false},
            {"c", 500, 3, "2027-01-03", "23:59:59", true},  {"d", 500, 2, "2027-01-02", "08:00:00", false},
            {"e", 900, 1, "2027-01-04", "11:00:00", true},  {"f", 10, 5, "2027-01-04", "12:00:00", true},
            {"g", 0, 1, "2027-01-03", "12:00:00", true},
        };
        for (const Row& r : rows) {
            add(sent(r.key, r.day, r.time, r.daily));
            ASSERT_TRUE(store_->conclude(online::sha256Hex(r.key), verified(r.score, r.phase)));
        }
        add(sent("pending", "2027-01-04", "09:00:00", true));
        add(sent("refused", "2027-01-04", "09:00:00", true));
        Outcome no;
        no.status = RunStatus::Refused;
        no.reason = "the cheat file";
        ASSERT_TRUE(store_->conclude(online::sha256Hex("refused"), no));
        add(sent("hidden", "2027-01-04", "09:00:00", true));
        ASSERT_TRUE(store_->conclude(online::sha256Hex("hidden"), verified(100000, 9)));
        ASSERT_TRUE(store_->setHidden(online::sha256Hex("hidden"), true, "impossible"));
    }
    // The best first: the higher score, the higher phase, the earlier
    // date, then the id ("a"'s and "b"'s hashes decide between them).
    std::vector<std::string> allOrder() const {
        const std::string a = online::sha256Hex("a"), b = online::sha256Hex("b");
        return {online::sha256Hex("e"), online::sha256Hex("c"), a < b ? a : b, a < b ? b : a,
                online::sha256Hex("d"), online::sha256Hex("f"), online::sha256Hex("g")};
    }
};

TEST_P(Boards, ListTheVerifiedBestFirstInPagesOfAnyLimit) {
    const std::vector<std::string> all = allOrder();
    const online::BoardPage whole = store_->board({});
    EXPECT_EQ(ids(whole), all);
    EXPECT_FALSE(whole.next);
    for (size_t i = 0; i < whole.rows.size(); ++i) EXPECT_EQ(whole.rows[i].place, i + 1);
    EXPECT_EQ(whole.rows[0].run.score, 900u);
    EXPECT_EQ(whole.rows[0].run.status, RunStatus::Verified);

    for (size_t limit : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::vector<std::string> paged;
        std::vector<size_t> places;
        BoardQuery q;
        q.limit = limit;
        for (int pages = 0; pages < 20; ++pages) {
            const online::BoardPage page = store_->board(q);
            EXPECT_LE(page.rows.size(), limit);
            for (const online::BoardRow& r : page.rows) {
                paged.push_back(r.run.id);
                places.push_back(r.place);
            }
            if (!page.next) break;
            EXPECT_TRUE(online::parseCursor(*page.next)) << *page.next;
            q.after = page.next;
        }
        EXPECT_EQ(paged, all);
        for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], i + 1);
    }
    // Out of its bounds, a limit is taken to them.
    BoardQuery none;
    none.limit = 0;
    EXPECT_EQ(store_->board(none).rows.size(), 1u);
    BoardQuery many;
    many.limit = 100000;
    EXPECT_EQ(store_->board(many).rows.size(), all.size());
    // A text that is no cursor gives nothing.
    for (const char* bad : {"", "x", "1.2.3", "500.3.2027-01-04T10:00:00Z.", "-1.3.2027-01-04T10:00:00Z.ab",
                            "500.3.2027-01-04T10:00:00Z.a'b", "99999999999.3.2027-01-04T10:00:00Z.ab"}) {
        BoardQuery q;
        q.after = bad;
        EXPECT_TRUE(store_->board(q).rows.empty()) << bad;
    }
}

TEST_P(Boards, TheDaysBoardHoldsTheDailyRunsSentThatDay) {
    BoardQuery q;
    q.day = "2027-01-04";
    // "a" was sent that day but not on its seed; "c" and "g" the day before.
    const std::vector<std::string> day = {online::sha256Hex("e"), online::sha256Hex("b"), online::sha256Hex("f")};
    EXPECT_EQ(ids(store_->board(q)), day);
    q.limit = 2;
    const online::BoardPage first = store_->board(q);
    ASSERT_TRUE(first.next);
    q.after = first.next;
    const online::BoardPage second = store_->board(q);
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.rows[0].run.id, day[2]);
    EXPECT_EQ(second.rows[0].place, 3u);
    EXPECT_FALSE(second.next);

    BoardQuery before;
    before.day = "2027-01-03";
    EXPECT_EQ(ids(store_->board(before)), (std::vector<std::string>{online::sha256Hex("c"), online::sha256Hex("g")}));
    BoardQuery empty;
    empty.day = "2027-01-05";
    EXPECT_TRUE(store_->board(empty).rows.empty());
}

TEST_P(Boards, PlacesAndHiddenRuns) {
    const std::vector<std::string> all = allOrder();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(store_->place(all[i]), std::optional<size_t>(i + 1));
    for (const char* off : {"pending", "refused", "hidden", "nothing"}) EXPECT_FALSE(store_->place(online::sha256Hex(off))) << off;

    const std::string hidden = online::sha256Hex("hidden");
    EXPECT_TRUE(store_->find(hidden)->hidden);
    EXPECT_EQ(store_->find(hidden)->hiddenReason, "impossible");
    // Put back, it stands first; taken off again, the rest move up.
    EXPECT_TRUE(store_->setHidden(hidden, false, ""));
    EXPECT_EQ(store_->board({}).rows.at(0).run.id, hidden);
    EXPECT_FALSE(store_->find(hidden)->hidden);
    EXPECT_TRUE(store_->setHidden(all[0], true, "a moderator's"));
    EXPECT_EQ(store_->place(all[1]), std::optional<size_t>(2));
    const online::BoardPage page = store_->board({});
    EXPECT_EQ(page.rows.size(), all.size());
    EXPECT_EQ(page.rows.at(1).run.id, all[1]);
    EXPECT_FALSE(store_->setHidden(online::sha256Hex("nothing"), true, "no such run"));
}

TEST_P(Boards, TheClaimsHolderRenamesAndWithdrawsOthersCannot) {
    const std::string id = online::sha256Hex("e");
    const std::string claim = online::sha256Hex("claim e");
    const std::string wrong = online::sha256Hex("claim b");
    EXPECT_FALSE(store_->rename(id, wrong, "Ladrão"));
    EXPECT_FALSE(store_->rename(online::sha256Hex("nothing"), claim, "Ladrão"));
    EXPECT_FALSE(store_->withdraw(id, wrong));
    EXPECT_FALSE(store_->withdraw(id, ""));
    EXPECT_EQ(store_->find(id)->name, "Rita");

    EXPECT_TRUE(store_->rename(id, claim, "Zé"));
    EXPECT_EQ(store_->find(id)->name, "Zé");
    EXPECT_EQ(store_->board({}).rows.at(0).run.name, "Zé");

    EXPECT_TRUE(store_->withdraw(id, claim));
    EXPECT_FALSE(store_->find(id));
    EXPECT_FALSE(store_->replay(id));
    EXPECT_FALSE(store_->withdraw(id, claim));
    EXPECT_EQ(store_->board({}).rows.size(), allOrder().size() - 1);
    EXPECT_EQ(store_->place(allOrder()[1]), std::optional<size_t>(1));
    // Withdrawn, the run may be sent again: it is new.
    add(sent("e"));
    EXPECT_EQ(store_->find(id)->status, RunStatus::Pending);
}

// Sixteen threads, each adding runs of its own and the same shared runs at
// once: exactly the distinct runs are kept, each shared one added once.
TEST_P(StoreConformance, ConcurrentAddsKeepExactlyTheDistinctRuns) {
    constexpr int kThreads = 16, kOwn = 8, kShared = 8;
    std::atomic<int> sharedAdded[kShared] = {};
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            try {
                for (int i = 0; i < kOwn + kShared; ++i) {
                    StoredRun existing;
                    if (i % 2 == 0) {
                        if (!store_->add(sent("own " + std::to_string(t) + " " + std::to_string(i / 2)), existing)) ++failures;
                    } else if (store_->add(sent("shared " + std::to_string(i / 2)), existing)) {
                        ++sharedAdded[i / 2];
                    }
                }
            } catch (const online::StoreError& e) {
                ADD_FAILURE() << e.what();
            }
        });
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    for (int s = 0; s < kShared; ++s) EXPECT_EQ(sharedAdded[s], 1) << "shared " << s;
    const std::vector<std::string> pending = store_->pending(10000);
    EXPECT_EQ(pending.size(), size_t{kThreads * kOwn + kShared});
    EXPECT_EQ(std::set<std::string>(pending.begin(), pending.end()).size(), pending.size());
}

INSTANTIATE_TEST_SUITE_P(Online, StoreConformance, ::testing::Values(kSqlite), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Online, Boards, ::testing::Values(kSqlite), [](const auto& info) { return std::string(info.param.name); });

// --- SQLite's own -------------------------------------------------------------

int64_t userVersion(const fs::path& file) {
    sqlite3* db = nullptr;
    int64_t version = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return version;
}

TEST(SqliteStore, MakesItsFolderAndFileAndRefusesALaterSchema) {
    const fs::path dir = workDir("online_sqlite_", "schema") / "made" / "here";
    std::string error;
    {
        const std::unique_ptr<server::SqliteStore> store = server::SqliteStore::open(dir.string(), error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->path(), (dir / "runs.sqlite3").string());
    }
    ASSERT_TRUE(fs::exists(dir / "runs.sqlite3"));
    EXPECT_EQ(userVersion(dir / "runs.sqlite3"), server::SqliteStore::kSchemaVersion);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "runs.sqlite3").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(server::SqliteStore::open(dir.string(), error));
    EXPECT_NE(error.find("version 2"), std::string::npos) << error;

    // A file that is not a database, in the store's place: refused, kept.
    const fs::path damaged = workDir("online_sqlite_", "damaged");
    const std::string text(8192, 'x');
    std::ofstream(damaged / "runs.sqlite3") << text;
    EXPECT_FALSE(server::SqliteStore::open(damaged.string(), error));
    EXPECT_NE(error.find("runs.sqlite3"), std::string::npos) << error;
    EXPECT_EQ(readAll(damaged / "runs.sqlite3"), text);

    // A file in the folder's place.
    const fs::path file = workDir("online_sqlite_", "file") / "a-file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(server::SqliteStore::open(file.string(), error));
    EXPECT_NE(error.find("a-file"), std::string::npos) << error;
}

}  // namespace
}  // namespace hb::test
