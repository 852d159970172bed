// Durable progress store: every entry lives in memory for reading and in a SQLite file, where each
// write is committed before the setter returns.
//
// Durability: the file uses a rollback journal (journal_mode=DELETE) with synchronous=EXTRA, which is
// FULL (journal and database synced at every commit) plus a sync of the folder after the journal is
// deleted, the step that commits a transaction in this mode; without it a power cut right after a
// commit could bring the journal back and roll the commit back. We write a handful of values per level,
// so the extra syncs cost nothing the player notices. The journal is chosen over WAL because, at rest,
// everything committed is in the one store file: no -wal/-shm companions that a backup copying only
// progress.db would miss, and a read-only open for validation creates no files beside the store.
// A process killed at any moment leaves either no journal or a hot journal, which SQLite rolls back to
// the last commit on the next read-write open.
//
// Validation: a file is used only when it is exactly what this store writes, since SQLite reads many
// files it would then fail to write (a write-version byte it does not know, a damaged index), or write
// wrongly (a trigger of someone else's). The header fields we rely on must hold our values, the schema
// must be ours to the letter with nothing added, the size must match the pages the header describes,
// and a full integrity check must pass. Anything else is refused and left as it was, journal included:
// a hot journal is rolled back in a private copy first, and only when the copy passes is the store
// itself rolled back.
//
// One process at a time: the store is held with an exclusive flock on "<store>.lock" for its life, so
// a second game on the same file is refused instead of overwriting the first one's progress. The lock
// belongs to the open file and goes with the process however it ends; the lock file is removed when
// the store closes, and a killed process's empty lock file is simply taken over.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "hl/desktop.h"
#include "hl/log.h"
#include "hl/progress_store.h"

namespace hl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr std::size_t kHeaderSize = 100;
// Header fields (big-endian), as the SQLite file format places them.
constexpr std::size_t kPageSizeOffset = 16;      // 2 bytes; 1 means 65536
constexpr std::size_t kWriteVersionOffset = 18;  // 1: rollback journal, 2: write-ahead log
constexpr std::size_t kReadVersionOffset = 19;
constexpr std::size_t kChangeCounterOffset = 24;
constexpr std::size_t kPageCountOffset = 28;
constexpr std::size_t kTextEncodingOffset = 56;  // 1: UTF-8
constexpr std::size_t kUserVersionOffset = 60;
constexpr std::size_t kApplicationIdOffset = 68;
constexpr std::size_t kVersionValidForOffset =
    92;  // the page count is valid when this equals the change counter

// One row per key. A float NaN is stored as NULL (SQLite has no NaN) and read back as NaN.
constexpr const char* kCreateTable = R"(CREATE TABLE progress (
  key TEXT PRIMARY KEY NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('int', 'float')),
  int_value INTEGER CHECK (int_value BETWEEN -2147483648 AND 2147483647),
  float_value REAL,
  CHECK ((kind = 'int' AND int_value IS NOT NULL AND float_value IS NULL) OR
         (kind = 'float' AND int_value IS NULL))
))";
constexpr const char* kSelectAll = "SELECT key, kind, int_value, float_value FROM progress";
constexpr const char* kUpsert =
    "INSERT OR REPLACE INTO progress (key, kind, int_value, float_value) VALUES (?1, ?2, ?3, ?4)";
// Tables first, so that a missing or altered progress table is named before its index.
constexpr const char* kSelectSchema =
    "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type <> 'table', type, name";
constexpr const char* kDurability = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;";
// How long a statement waits for a lock another program (a SQLite tool, say) holds before it fails.
constexpr int kBusyTimeoutMs = 250;
// How many symbolic links the store's path may go through, as the system allows for a path.
constexpr int kMaxLinks = 40;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// A key or message made safe to put on one log line.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string quoted(const fs::path& path) { return "\"" + printable(path.string()) + "\""; }

std::string sqlite_message(sqlite3* db) {
  return printable(db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

std::string errno_message(int error) { return std::generic_category().message(error); }

fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

Db open_db(const fs::path& path, int flags, std::string& reason) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    reason = "SQLite cannot open it (" + sqlite_message(raw) + ")";
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return db;
}

Stmt prepare(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  return Stmt(raw);
}

std::string column_text(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                         : std::string();
}

// Makes the durable settings of a connection; they are per connection, so every opener runs this.
bool set_durability(sqlite3* db, std::string& reason) {
  if (sqlite3_exec(db, kDurability, nullptr, nullptr, nullptr) != SQLITE_OK) {
    reason = "its journal cannot be set up (" + sqlite_message(db) + ")";
    return false;
  }
  return true;
}

// --- Where the store lives, and who holds it ---------------------------------------------------

// A name that can only be a folder: it ends in a separator, or is "." or "..".
bool names_folder(const fs::path& path) {
  const fs::path name = path.filename();
  return name.empty() || name == "." || name == "..";
}

// Follows symbolic links in the last part of `path`, so that the store, its journal, its lock and its
// temporary files all live beside the file a link points to, and the link itself stays a link.
bool resolve_target(const fs::path& path, fs::path& target, std::string& reason) {
  target = path;
  for (int links = 0;; ++links) {
    if (names_folder(target)) {
      reason = "it names a folder (give the store's file name, such as DIR/progress.db)";
      return false;
    }
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::symlink) return true;
    if (links == kMaxLinks) {
      reason = "its symbolic links go round in a loop";
      return false;
    }
    const fs::path to = fs::read_symlink(target, ec);
    if (ec) {
      reason = "its symbolic link cannot be read (" + ec.message() + ")";
      return false;
    }
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
}

enum class Busy { no, other_process, this_process };

// The lock files this process holds, so that a second open of an open store says so plainly.
std::set<std::string>& held_locks() {
  static std::set<std::string> held;
  return held;
}

// An exclusive flock on "<store>.lock" held from open to close (see the comment at the top).
class StoreLock {
 public:
  StoreLock() = default;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock() {
    if (fd_ < 0) return;
    // Removed before the unlock, so that an opener that got the old file open sees it gone and retries.
    if (removable_) ::unlink(path_.c_str());
    ::close(fd_);
    held_locks().erase(key_);
  }

  [[nodiscard]] bool held() const { return fd_ >= 0; }

  // Empty when the lock is held, or when the folder takes no lock file: then no process can write
  // the store either, since every write needs a journal beside it. Otherwise why not; `busy` says
  // when that is because someone holds it.
  std::string take(const fs::path& store, Busy& busy) {
    path_ = store.string() + ".lock";
    std::error_code ec;
    key_ = fs::absolute(path_, ec).lexically_normal().string();
    if (held_locks().contains(key_)) {
      busy = Busy::this_process;
      return "it is open";
    }
    // A holder may close, removing the file, between our open and our lock: then the file we locked
    // is no longer the one at the path, and we try again.
    for (int attempt = 0; attempt < 8; ++attempt) {
      bool removable = true;
      int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        removable = false;
        fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) return {};
      }
      if (fd < 0)
        return "its lock file " + quoted(path_) + " cannot be opened (" + errno_message(errno) + ")";
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) return "its lock file cannot be locked (" + errno_message(error) + ")";
        busy = Busy::other_process;
        return "it is in use";
      }
      struct stat locked {};
      struct stat now {};
      if (::fstat(fd, &locked) == 0 && ::stat(path_.c_str(), &now) == 0 && locked.st_dev == now.st_dev &&
          locked.st_ino == now.st_ino) {
        fd_ = fd;
        removable_ = removable;
        held_locks().insert(key_);
        return {};
      }
      ::close(fd);
    }
    return "its lock file keeps being replaced";
  }

 private:
  fs::path path_;
  std::string key_;
  int fd_ = -1;
  bool removable_ = false;
};

// Whether `name` is one of the temporary files create_store makes for the store called `store_name`:
// "<store>.new-" and mkstemp's six letters or digits, alone or with SQLite's "-journal".
bool is_creation_leftover(std::string_view name, std::string_view store_name) {
  if (!name.starts_with(store_name) || !name.substr(store_name.size()).starts_with(".new-")) return false;
  name.remove_prefix(store_name.size() + 5);
  if (name.size() < 6 || (name.size() > 6 && name.substr(6) != "-journal")) return false;
  return std::all_of(name.begin(), name.begin() + 6, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Removes what a process killed while making the store left behind: a half-made store and its
// journal, or (killed between link and unlink) a second name of the live store. Only called with the
// lock held, so no other process is making one.
void remove_creation_leftovers(const fs::path& store) {
  const std::string name = store.filename().string();
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder_of(store), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!is_creation_leftover(it->path().filename().string(), name) ||
        it->symlink_status(type_ec).type() != fs::file_type::regular) {
      continue;
    }
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  if (removed > 0) {
    Log::info("progress store " + quoted(store) + ": removed " + std::to_string(removed) +
              " files left by an interrupted creation");
  }
}

// --- The header and the size ---------------------------------------------------------------------

struct Header {
  std::array<char, kHeaderSize> bytes{};
  std::size_t size = 0;  // bytes actually read
  std::string error;     // when the file cannot be read at all
};

Header read_header(const fs::path& path) {
  Header header;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    header.error = "it cannot be read (" + errno_message(errno) + ")";
    return header;
  }
  in.read(header.bytes.data(), header.bytes.size());
  header.size = static_cast<std::size_t>(in.gcount());
  return header;
}

std::uint32_t read_be(const Header& header, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value = value << 8 | static_cast<unsigned char>(header.bytes[offset + i]);
  return value;
}

// The page size the header gives, or 0 when it is not one SQLite can have.
std::uint32_t page_size(const Header& header) {
  const std::uint32_t raw = read_be(header, kPageSizeOffset, 2);
  const std::uint32_t size = raw == 1 ? 65536 : raw;
  return size >= 512 && (size & (size - 1)) == 0 ? size : 0;
}

std::string hex32(std::uint32_t value) {
  std::array<char, 11> text{};
  std::snprintf(text.data(), text.size(), "0x%08x", static_cast<unsigned>(value));
  return text.data();
}

std::string another_application(std::uint32_t application_id) {
  return "it is a SQLite database of another application (application_id " + hex32(application_id) + ")";
}

// Checks the header fields this store relies on. Asked of the raw file before SQLite is given it, so
// that nothing SQLite does (not even rolling back a hot journal) ever touches a file that is not one
// of our stores, and again of the image a rolled-back journal leaves.
std::string check_header(const fs::path& path) {
  const Header header = read_header(path);
  if (!header.error.empty()) return header.error;
  if (header.size < kSqliteMagic.size() ||
      std::string_view(header.bytes.data(), kSqliteMagic.size()) != kSqliteMagic) {
    return "it is not a SQLite database";
  }
  if (header.size < kHeaderSize) {
    return "it is truncated (" + std::to_string(header.size) + " bytes, shorter than a SQLite header)";
  }
  if (const std::uint32_t id = read_be(header, kApplicationIdOffset, 4); id != kProgressStoreApplicationId) {
    return another_application(id);
  }
  if (page_size(header) == 0) {
    return "its header is damaged (page size " + std::to_string(read_be(header, kPageSizeOffset, 2)) + ")";
  }
  // SQLite reads a file whose write version it does not know but cannot write it; and a store in WAL
  // mode would keep part of its progress in a -wal file beside it.
  const std::uint32_t write_version = read_be(header, kWriteVersionOffset, 1);
  const std::uint32_t read_version = read_be(header, kReadVersionOffset, 1);
  if (write_version == 2 && read_version == 2) {
    return "it keeps a write-ahead log (file format version 2), which this store never does";
  }
  if (write_version != 1 || read_version != 1) {
    return "its header is damaged (file format versions " + std::to_string(write_version) + " and " +
           std::to_string(read_version) + ", where a store has 1 and 1)";
  }
  if (const std::uint32_t encoding = read_be(header, kTextEncodingOffset, 4); encoding != 1) {
    return "its text encoding is not UTF-8 (header value " + std::to_string(encoding) + ")";
  }
  if (const auto version = static_cast<std::int32_t>(read_be(header, kUserVersionOffset, 4));
      version != kProgressStoreSchemaVersion) {
    return "it has schema version " + std::to_string(version) + ", this game reads only version " +
           std::to_string(kProgressStoreSchemaVersion);
  }
  return {};
}

// Compares the size of a file SQLite has no hot journal for with the pages its header describes;
// empty when they agree (or the header says too little to tell).
std::string check_size(const fs::path& path) {
  const Header header = read_header(path);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!header.error.empty() || header.size < kHeaderSize || ec) return {};
  const std::uintmax_t page = page_size(header);
  if (page == 0) return {};
  const std::uintmax_t pages = read_be(header, kPageCountOffset, 4);
  const bool count_valid =
      pages != 0 && read_be(header, kChangeCounterOffset, 4) == read_be(header, kVersionValidForOffset, 4);
  const std::string bytes = std::to_string(size) + " bytes, ";
  if (count_valid) {
    const std::uintmax_t expected = pages * page;
    const std::string described =
        "its header describes " + std::to_string(pages) + " pages of " + std::to_string(page) + " bytes";
    if (size < expected) return "it is truncated (" + bytes + described + ")";
    if (size > expected) {
      return "it has " + std::to_string(size - expected) + " trailing bytes (" + bytes + "where " +
             described + ")";
    }
  } else if (size % page != 0) {
    // Without a valid count SQLite counts the file's pages itself; a partial last page is none it wrote.
    return "it has " + std::to_string(size % page) + " trailing bytes (" + bytes +
           "not a whole number of its " + std::to_string(page) + "-byte pages)";
  }
  return {};
}

// --- The schema and the rows ---------------------------------------------------------------------

enum class Check { ok, refused, needs_recovery };

// Reads a PRAGMA that yields one integer. A hot journal that a read-only connection cannot roll back
// shows up here, at the first statement on the file.
Check pragma_int(sqlite3* db, const char* sql, std::int64_t& value, std::string& reason) {
  int rc = SQLITE_OK;
  Stmt stmt = prepare(db, sql, rc);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt.get(), 0);
    return Check::ok;
  }
  if (rc == SQLITE_READONLY_ROLLBACK) return Check::needs_recovery;
  reason = "SQLite cannot read it (" + sqlite_message(db) + ")";
  return Check::refused;
}

// One object of a schema as sqlite_schema lists it; the SQL is empty for an index SQLite makes itself.
struct SchemaObject {
  std::string type, name, table, sql;
  bool operator==(const SchemaObject&) const = default;
};

bool read_schema(sqlite3* db, std::vector<SchemaObject>& objects, std::string& reason) {
  int rc = SQLITE_OK;
  Stmt stmt = prepare(db, kSelectSchema, rc);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = stmt.get();
    objects.push_back({column_text(row, 0), column_text(row, 1), column_text(row, 2), column_text(row, 3)});
    rc = SQLITE_OK;
  }
  if (rc == SQLITE_DONE) return true;
  reason = "its schema cannot be read (" + sqlite_message(db) + ")";
  return false;
}

// The schema of a fresh store, as SQLite records it: made once, in memory, from the same statement.
const std::vector<SchemaObject>& our_schema() {
  static const std::vector<SchemaObject> schema = [] {
    std::vector<SchemaObject> objects;
    std::string reason;
    Db db = open_db(":memory:", SQLITE_OPEN_READWRITE, reason);
    if (db && sqlite3_exec(db.get(), kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK)
      read_schema(db.get(), objects, reason);
    return objects;
  }();
  return schema;
}

// Names the first way the schema on `db` differs from ours: a missing or altered object of ours
// first, then anything added.
std::string check_schema(sqlite3* db) {
  std::vector<SchemaObject> objects;
  std::string reason;
  if (!read_schema(db, objects, reason)) return reason;
  const std::vector<SchemaObject>& ours = our_schema();
  if (ours.empty()) return "its schema cannot be compared (SQLite cannot make the reference in memory)";
  const auto named = [](const std::vector<SchemaObject>& list, const SchemaObject& like) {
    return std::find_if(list.begin(), list.end(),
                        [&](const SchemaObject& o) { return o.type == like.type && o.name == like.name; });
  };
  std::string difference;
  for (const SchemaObject& want : ours) {
    const auto found = named(objects, want);
    if (found == objects.end()) {
      difference = want.type + " \"" + want.name + "\" is missing";
    } else if (!(*found == want)) {
      difference = want.type + " \"" + want.name + "\" differs";
    }
    if (!difference.empty()) break;
  }
  for (std::size_t i = 0; difference.empty() && i < objects.size(); ++i) {
    if (named(ours, objects[i]) == ours.end())
      difference = "unexpected " + printable(objects[i].type) + " \"" + printable(objects[i].name) + "\"";
  }
  return difference.empty() ? std::string() : "its schema is not this game's (" + difference + ")";
}

// A full integrity check: every page, and every index against its table and the table's constraints.
std::string check_integrity(sqlite3* db) {
  int rc = SQLITE_OK;
  Stmt check = prepare(db, "PRAGMA integrity_check(1)", rc);
  if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
  if (rc != SQLITE_ROW) return "its integrity check cannot run (" + sqlite_message(db) + ")";
  const std::string text = column_text(check.get(), 0);
  std::string_view verdict = text;
  if (verdict == "ok") return {};
  // The first finding is enough; it may follow a "*** in database main ***" heading line.
  if (verdict.starts_with("***") && verdict.find('\n') != std::string_view::npos) {
    verdict.remove_prefix(verdict.find('\n') + 1);
  }
  return "it fails the integrity check (" + printable(verdict.substr(0, verdict.find('\n'))) + ")";
}

// Copies every entry into `values`. An entry the store would never write means the file was not
// written by this store, and the whole file is refused. This also stands in for the table's checks,
// which the integrity check does not evaluate on a read-only connection.
bool load_entries(sqlite3* db, ProgressStore& values, std::size_t& count, std::string& reason) {
  int rc = SQLITE_OK;
  Stmt stmt = prepare(db, kSelectAll, rc);
  if (rc != SQLITE_OK) {
    reason = "it has no usable progress table (" + sqlite_message(db) + ")";
    return false;
  }
  count = 0;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = stmt.get();
    const std::string key = column_text(row, 0);
    const std::string kind = column_text(row, 1);
    const int int_type = sqlite3_column_type(row, 2);
    const int float_type = sqlite3_column_type(row, 3);
    const bool key_ok = sqlite3_column_type(row, 0) == SQLITE_TEXT;
    if (key_ok && kind == "int" && int_type == SQLITE_INTEGER && float_type == SQLITE_NULL) {
      const std::int64_t value = sqlite3_column_int64(row, 2);
      if (value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max()) {
        values.set_int(key, static_cast<std::int32_t>(value));
        ++count;
        continue;
      }
    } else if (key_ok && kind == "float" && int_type == SQLITE_NULL && float_type == SQLITE_NULL) {
      values.set_float(key, std::numeric_limits<float>::quiet_NaN());
      ++count;
      continue;
    } else if (key_ok && kind == "float" && int_type == SQLITE_NULL && float_type == SQLITE_FLOAT) {
      const double value = sqlite3_column_double(row, 3);
      if (!std::isfinite(value) || std::fabs(value) <= FLT_MAX) {
        values.set_float(key, static_cast<float>(value));
        ++count;
        continue;
      }
    }
    reason = "it holds a malformed entry (key \"" + printable(key) + "\")";
    return false;
  }
  if (rc != SQLITE_DONE) {
    reason = "its entries cannot be read (" + sqlite_message(db) + ")";
    return false;
  }
  return true;
}

// Validates the store SQLite sees on `db`, whose file is `image` (the store itself, or a rolled-back
// copy), and loads its entries into `values`.
Check validate(sqlite3* db, const fs::path& image, ProgressStore& values, std::size_t& count,
               std::string& reason) {
  reason.clear();
  std::int64_t application_id = 0;
  Check check = pragma_int(db, "PRAGMA application_id", application_id, reason);
  if (check == Check::needs_recovery) return check;
  // From here on the file holds what SQLite reads: no hot journal stands between them.
  if (check == Check::ok) reason = check_header(image);
  if (reason.empty()) reason = check_size(image);
  if (reason.empty()) reason = check_schema(db);
  if (reason.empty()) reason = check_integrity(db);
  if (reason.empty() && load_entries(db, values, count, reason)) return Check::ok;
  // SQLite finds a file shorter than its header describes malformed; say plainly what is wrong.
  if (const std::string size = check_size(image); !size.empty()) reason = size;
  return Check::refused;
}

// A private copy of a store and its journal, removed with its folder when dropped.
class CheckCopy {
 public:
  CheckCopy() = default;
  CheckCopy(const CheckCopy&) = delete;
  CheckCopy& operator=(const CheckCopy&) = delete;
  ~CheckCopy() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  // Empty on success, else why the copy cannot be made.
  std::string make(const fs::path& store) {
    std::error_code ec;
    std::string name = (fs::temp_directory_path(ec) / "haulage-check-XXXXXX").string();
    if (ec || ::mkdtemp(name.data()) == nullptr) {
      return "its interrupted write cannot be checked (no private folder: " +
             (ec ? ec.message() : errno_message(errno)) + ")";
    }
    folder_ = name;
    file_ = folder_ / "progress.db";
    fs::copy_file(store, file_, ec);
    if (!ec) fs::copy_file(store.string() + "-journal", file_.string() + "-journal", ec);
    if (ec) return "its interrupted write cannot be checked (" + ec.message() + ")";
    return {};
  }

  [[nodiscard]] const fs::path& file() const { return file_; }

 private:
  fs::path folder_;
  fs::path file_;
};

// A hot journal means the last write was cut off. Rolling it back rewrites the store and deletes the
// journal, which must not happen to a file that is then refused. So the store and its journal are
// copied to a private folder and the copy is rolled back and validated; only a copy that passes lets
// the store itself be rolled back (the same journal on the same bytes leaves the same store, and the
// lock keeps other Haulage processes from changing either meanwhile).
Check validate_rolled_back_copy(const fs::path& store, std::string& reason) {
  CheckCopy copy;
  reason = copy.make(store);
  if (!reason.empty()) return Check::refused;
  Db db = open_db(copy.file(), SQLITE_OPEN_READWRITE, reason);
  if (!db) return Check::refused;
  auto values = make_memory_store();
  std::size_t count = 0;
  const Check check = validate(db.get(), copy.file(), *values, count, reason);
  if (check != Check::needs_recovery) return check;
  reason = "its journal cannot be rolled back (" + sqlite_message(db.get()) + ")";
  return Check::refused;
}

// --- Making, opening and writing the store -------------------------------------------------------

// Creates a complete empty store under a temporary name in the same folder and only then moves it to
// `path`, so that a crash during creation never leaves a half-made store behind (what it does leave
// under the temporary name is removed at the next open). `replace_empty` is set when `path` is a
// zero-length file, which holds nothing and is replaced; otherwise an existing file is never
// replaced (link() refuses to overwrite).
std::string create_store(const fs::path& path, bool replace_empty) {
  std::string temp = path.string() + ".new-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "it cannot be created (" + errno_message(errno) + ")";
  ::close(fd);
  const auto discard = [&temp](std::string reason) {
    ::unlink(temp.c_str());
    ::unlink((temp + "-journal").c_str());
    return reason;
  };
  {
    std::string reason;
    Db db = open_db(temp, SQLITE_OPEN_READWRITE, reason);
    if (!db) return discard("it cannot be created: " + reason);
    if (!set_durability(db.get(), reason)) return discard(reason);
    const std::string schema =
        "BEGIN; PRAGMA application_id = " + std::to_string(kProgressStoreApplicationId) +
        "; PRAGMA user_version = " + std::to_string(kProgressStoreSchemaVersion) + "; " + kCreateTable +
        "; COMMIT;";
    if (sqlite3_exec(db.get(), schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      return discard("it cannot be created (" + sqlite_message(db.get()) + ")");
    }
  }
  if (replace_empty) {
    if (::rename(temp.c_str(), path.c_str()) != 0)
      return discard("it cannot be created (" + errno_message(errno) + ")");
  } else if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
  } else if (errno == EEXIST) {
    // Made meanwhile by a program that does not take our lock: keep theirs and validate it.
    discard({});
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {  // a file system without hard links
    return discard("it cannot be created (" + errno_message(errno) + ")");
  }
  // Make the new name itself survive a power cut.
  if (const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

class DurableProgressStore final : public ProgressStore {
 public:
  DurableProgressStore(fs::path path, std::unique_ptr<StoreLock> lock, Db db, Stmt upsert,
                       std::unique_ptr<ProgressStore> values, StoreHost* host)
      : lock_(std::move(lock)),
        path_(std::move(path)),
        db_(std::move(db)),
        upsert_(std::move(upsert)),
        values_(std::move(values)),
        host_(host) {}
  // Statements are finalized before the connection closes, and the connection before the lock goes.
  ~DurableProgressStore() override {
    upsert_.reset();
    db_.reset();
  }
  DurableProgressStore(const DurableProgressStore&) = delete;
  DurableProgressStore& operator=(const DurableProgressStore&) = delete;

  [[nodiscard]] std::int32_t get_int(std::string_view key) const override { return values_->get_int(key); }
  [[nodiscard]] float get_float(std::string_view key) const override { return values_->get_float(key); }
  [[nodiscard]] bool has_key(std::string_view key) const override { return values_->has_key(key); }
  [[nodiscard]] std::vector<std::pair<std::string, Value>> entries() const override {
    return values_->entries();
  }
  [[nodiscard]] std::string save_error() const override { return save_error_; }

  void set_int(std::string_view key, std::int32_t value) override {
    values_->set_int(key, value);
    save(key, value);
  }

  void set_float(std::string_view key, float value) override {
    values_->set_float(key, value);
    save(key, value);
  }

 private:
  // Commits one row (one statement, so one transaction). On failure SQLite rolls the statement back
  // and the file keeps its last commit.
  bool commit(std::string_view key, const Value& value) {
    sqlite3_stmt* stmt = upsert_.get();
    // A string_view may carry a null pointer when empty; SQLite would store that as NULL.
    sqlite3_bind_text64(stmt, 1, key.empty() ? "" : key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      sqlite3_bind_text(stmt, 2, "int", -1, SQLITE_STATIC);
      sqlite3_bind_int64(stmt, 3, *i);
      sqlite3_bind_null(stmt, 4);
    } else {
      sqlite3_bind_text(stmt, 2, "float", -1, SQLITE_STATIC);
      sqlite3_bind_null(stmt, 3);
      sqlite3_bind_double(stmt, 4, std::get<float>(value));  // NaN becomes NULL
    }
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return done;
  }

  // A value the disk refused stays in memory and is remembered as unsaved; every later write tries
  // the unsaved values again once its own value went through, so that progress reaches the file as
  // soon as the disk accepts writes again. Only the write the game asked for logs its failure; the
  // store says it is not saving until nothing is left unsaved.
  void save(std::string_view key, const Value& value) {
    if (!commit(key, value)) {
      const std::string cause = sqlite_message(db_.get());
      Log::error("progress store " + quoted(path_) + " could not save \"" + printable(key) + "\": " + cause);
      save_error_ = "progress store " + quoted(path_) + " could not save progress (" + cause +
                    "): new progress is kept only in memory";
      if (const auto it = unsaved_.find(key); it != unsaved_.end()) {
        it->second = value;
      } else {
        unsaved_.emplace(std::string(key), value);
      }
      return;
    }
    if (const auto it = unsaved_.find(key); it != unsaved_.end()) unsaved_.erase(it);
    for (auto it = unsaved_.begin(); it != unsaved_.end() && commit(it->first, it->second);)
      it = unsaved_.erase(it);
    if (unsaved_.empty()) save_error_.clear();
    if (host_) host_->flush();
  }

  std::unique_ptr<StoreLock> lock_;
  fs::path path_;
  Db db_;
  Stmt upsert_;
  std::unique_ptr<ProgressStore> values_;
  std::map<std::string, Value, std::less<>> unsaved_;
  std::string save_error_;
  StoreHost* host_;  // flushed after every write that reached the file, when there is one
};

std::unique_ptr<ProgressStore> open_checked(const fs::path& path, StoreHost* host, std::string& reason,
                                            Busy& busy) {
  fs::path store;
  if (!resolve_target(path, store, reason)) return {};
  std::error_code ec;
  if (fs::is_directory(store, ec)) {
    reason = "it is a folder, not a regular file";
    return {};
  }
  if (const fs::path folder = store.parent_path(); !folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) {
      reason = "its folder cannot be created (" + ec.message() + ")";
      return {};
    }
  }
  auto lock = std::make_unique<StoreLock>();
  reason = lock->take(store, busy);
  if (!reason.empty()) return {};
  if (lock->held()) remove_creation_leftovers(store);

  const fs::file_status status = fs::status(store, ec);
  if (status.type() == fs::file_type::not_found) {
    reason = create_store(store, false);
  } else if (ec) {
    reason = "it cannot be examined (" + ec.message() + ")";
  } else if (status.type() != fs::file_type::regular) {
    reason = "it is not a regular file";
  } else if (fs::file_size(store, ec) == 0 && !ec) {
    reason = create_store(store, true);
  }
  if (!reason.empty()) return {};
  reason = check_header(store);
  if (!reason.empty()) return {};

  // Validate on a read-only connection first: a file that turns out bad is never written to.
  auto values = make_memory_store();
  std::size_t count = 0;
  bool recovered = false;
  Db db = open_db(store, SQLITE_OPEN_READONLY, reason);
  if (!db) return {};
  Check check = validate(db.get(), store, *values, count, reason);
  if (check == Check::needs_recovery) {
    db.reset();
    if (validate_rolled_back_copy(store, reason) != Check::ok) return {};
    db = open_db(store, SQLITE_OPEN_READWRITE, reason);
    if (!db) return {};
    values = make_memory_store();
    check = validate(db.get(), store, *values, count, reason);
    recovered = true;
    if (check == Check::needs_recovery)
      reason = "its journal cannot be rolled back (" + sqlite_message(db.get()) + ")";
  }
  if (check != Check::ok) return {};
  if (!recovered) {
    db.reset();
    db = open_db(store, SQLITE_OPEN_READWRITE, reason);
    if (!db) return {};
  }
  if (!set_durability(db.get(), reason)) return {};
  int rc = SQLITE_OK;
  Stmt upsert = prepare(db.get(), kUpsert, rc);
  if (rc != SQLITE_OK) {
    reason = "its progress table cannot be written (" + sqlite_message(db.get()) + ")";
    return {};
  }
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    Log::error("progress store " + quoted(path) +
               " is read-only: new progress is kept only until the game closes");
  }
  Log::info("progress store " + quoted(path) + " opened with " + std::to_string(count) + " entries" +
            (recovered ? " (an interrupted write was rolled back)" : ""));
  return std::make_unique<DurableProgressStore>(path, std::move(lock), std::move(db), std::move(upsert),
                                                std::move(values), host);
}

}  // namespace

Result<std::unique_ptr<ProgressStore>> open_durable_store(const fs::path& path, StoreHost* host) {
  std::string reason;
  Busy busy = Busy::no;
  if (std::unique_ptr<ProgressStore> store = open_checked(path, host, reason, busy)) return store;
  // Someone holding the store is no fault of the file: say who holds it, not "cannot use".
  if (busy == Busy::other_process)
    return failure("progress store " + quoted(path) + " is in use by another Haulage process");
  if (busy == Busy::this_process)
    return failure("progress store " + quoted(path) + " is already open in this process");
  return failure("cannot use progress store " + quoted(path) + ": " + reason);
}

fs::path default_store_path() {
  // XDG asks that a relative XDG_DATA_HOME be ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && fs::path(data).is_absolute()) {
    return fs::path(data) / "haulage" / "progress.db";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return fs::path(home) / ".local" / "share" / "haulage" / "progress.db";
  }
  return fs::path("haulage-progress.db");
}

}  // namespace hl
