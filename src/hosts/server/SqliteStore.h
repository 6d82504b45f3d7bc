// The online table's store on one machine: SQLite, in one file of the
// server's data folder (runs.sqlite3), written ahead (WAL) so that readers
// never wait for a writer, each write one IMMEDIATE transaction. Many
// threads and processes may use one store file at once (the server's
// front and verifiers, a moderator's --hide): each thread's call takes a
// connection of its own from a small pool, and a writer waits its turn
// (busy_timeout) rather than failing.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/Store.h"

struct sqlite3;

namespace hb::server {

class SqliteStore : public online::Store {
public:
    // The schema's version (PRAGMA user_version): a file of a later one is
    // refused, not changed.
    static constexpr int kSchemaVersion = 1;

    // Opens the store of a data folder, making the folder and the file
    // when they are not there; none, with why, when it cannot.
    static std::unique_ptr<SqliteStore> open(const std::string& dir, std::string& error);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // The file the store keeps.
    const std::string& path() const { return path_; }

    bool add(const online::Submission& s, online::StoredRun& existing) override;
    std::optional<online::StoredRun> find(const std::string& id) override;
    std::optional<std::string> replay(const std::string& id) override;
    std::vector<std::string> pending(size_t most) override;
    bool conclude(const std::string& id, const online::Outcome& outcome) override;
    online::BoardPage board(const online::BoardQuery& query) override;
    std::optional<size_t> place(const std::string& id) override;
    bool setHidden(const std::string& id, bool hidden, const std::string& reason) override;
    bool rename(const std::string& id, const std::string& claimHash, const std::string& name) override;
    bool withdraw(const std::string& id, const std::string& claimHash) override;
    // SQLite's data_version on a connection of its own, which never writes:
    // it changes with every commit of any other connection, in this process
    // or another.
    uint64_t version() override;

    class Connection;

private:
    explicit SqliteStore(std::string path);
    // A connection for one call, back to the pool when the call is done.
    class Lease;

    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex watchMutex_;
    std::unique_ptr<Connection> watch_;  // for version(), made when first asked
};

}  // namespace hb::server
