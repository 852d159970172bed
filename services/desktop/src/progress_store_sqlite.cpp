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
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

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
#include <string>
#include <system_error>
#include <variant>

#include "hl/desktop.h"
#include "hl/log.h"
#include "hl/progress_store.h"

namespace hl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kApplicationIdOffset = 68;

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
constexpr const char* kDurability = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;";
// How long a write waits for a lock another process holds before it counts as failed.
constexpr int kBusyTimeoutMs = 250;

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

Db open_db(const fs::path& path, int flags, std::string& reason) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    reason = "SQLite cannot open it (" + sqlite_message(raw) + ")";
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

Stmt prepare(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  return Stmt(raw);
}

// Makes the durable settings of a connection; they are per connection, so every opener runs this.
bool set_durability(sqlite3* db, std::string& reason) {
  if (sqlite3_exec(db, kDurability, nullptr, nullptr, nullptr) != SQLITE_OK) {
    reason = "its journal cannot be set up (" + sqlite_message(db) + ")";
    return false;
  }
  return true;
}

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

std::string hex32(std::uint32_t value) {
  std::array<char, 11> text{};
  std::snprintf(text.data(), text.size(), "0x%08x", static_cast<unsigned>(value));
  return text.data();
}

std::string another_application(std::uint32_t application_id) {
  return "it is a SQLite database of another application (application_id " + hex32(application_id) + ")";
}

// Looks at the raw header before SQLite is given the file, so that nothing SQLite does (not even
// rolling back a hot journal) ever touches a file that is not one of our stores.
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
  return {};
}

std::string truncation(std::uintmax_t size, std::int64_t page_count, std::int64_t page_size) {
  return "it is truncated (" + std::to_string(size) + " bytes, its header describes " +
         std::to_string(page_count) + " pages of " + std::to_string(page_size) + " bytes)";
}

// Explains a file SQLite found malformed when the cause is plain: fewer bytes than its header
// describes. Only asked after SQLite had the chance to roll back a hot journal, since a write cut
// off mid-commit may leave a header that runs ahead of the file.
std::string explain_truncation(const fs::path& path) {
  const Header header = read_header(path);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!header.error.empty() || header.size < kHeaderSize || ec) return {};
  const std::uint32_t raw_page_size = read_be(header, 16, 2);
  const std::int64_t page_size = raw_page_size == 1 ? 65536 : raw_page_size;
  const std::int64_t page_count = read_be(header, 28, 4);
  const bool count_valid = read_be(header, 24, 4) == read_be(header, 92, 4);
  if (!count_valid || size >= static_cast<std::uintmax_t>(page_count * page_size)) return {};
  return truncation(size, page_count, page_size);
}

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

Check check_layout(sqlite3* db, const fs::path& path, std::string& reason) {
  std::int64_t application_id = 0;
  if (const Check c = pragma_int(db, "PRAGMA application_id", application_id, reason); c != Check::ok)
    return c;
  if (static_cast<std::uint32_t>(application_id) != kProgressStoreApplicationId) {
    reason = another_application(static_cast<std::uint32_t>(application_id));
    return Check::refused;
  }
  std::int64_t version = 0;
  if (const Check c = pragma_int(db, "PRAGMA user_version", version, reason); c != Check::ok) return c;
  if (version != kProgressStoreSchemaVersion) {
    reason = "it has schema version " + std::to_string(version) + ", this game reads only version " +
             std::to_string(kProgressStoreSchemaVersion);
    return Check::refused;
  }
  std::int64_t page_size = 0;
  std::int64_t page_count = 0;
  if (const Check c = pragma_int(db, "PRAGMA page_size", page_size, reason); c != Check::ok) return c;
  if (const Check c = pragma_int(db, "PRAGMA page_count", page_count, reason); c != Check::ok) return c;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    reason = "its size cannot be read (" + ec.message() + ")";
    return Check::refused;
  }
  if (page_size <= 0 || size % static_cast<std::uintmax_t>(page_size) != 0 ||
      size < static_cast<std::uintmax_t>(page_size * page_count)) {
    reason = truncation(size, page_count, page_size);
    return Check::refused;
  }
  int rc = SQLITE_OK;
  Stmt check = prepare(db, "PRAGMA quick_check", rc);
  if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
  if (rc != SQLITE_ROW) {
    reason = "its integrity check cannot run (" + sqlite_message(db) + ")";
    return Check::refused;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  std::string_view verdict = text != nullptr ? text : "no verdict";
  if (verdict != "ok") {
    // The first finding is enough; it may follow a "*** in database main ***" heading line.
    if (verdict.starts_with("***") && verdict.find('\n') != std::string_view::npos) {
      verdict.remove_prefix(verdict.find('\n') + 1);
    }
    reason = "it fails the integrity check (" + printable(verdict.substr(0, verdict.find('\n'))) + ")";
    return Check::refused;
  }
  return Check::ok;
}

// Copies every entry into `values`. An entry the table's constraints would never let in means the
// file was not written by this store, and the whole file is refused.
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
    const auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    const std::string key(key_text != nullptr ? key_text : "",
                          static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    const auto* kind_text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    const std::string_view kind = kind_text != nullptr ? kind_text : "";
    const int int_type = sqlite3_column_type(row, 2);
    const int float_type = sqlite3_column_type(row, 3);
    const bool key_ok = sqlite3_column_type(row, 0) == SQLITE_TEXT;
    if (key_ok && kind == "int" && int_type == SQLITE_INTEGER) {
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

// Creates a complete empty store under a temporary name in the same folder and only then moves it to
// `path`, so that a crash during creation never leaves a half-made store behind. `replace_empty` is
// set when `path` is a zero-length file, which holds nothing and is replaced; otherwise an existing
// file is never replaced (link() refuses to overwrite).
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
    // Another opener made the file meanwhile: keep theirs and validate it like any existing file.
    discard({});
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {  // a file system without hard links
    return discard("it cannot be created (" + errno_message(errno) + ")");
  }
  // Make the new name itself survive a power cut.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

class DurableProgressStore final : public ProgressStore {
 public:
  DurableProgressStore(fs::path path, Db db, Stmt upsert, std::unique_ptr<ProgressStore> values)
      : path_(std::move(path)), db_(std::move(db)), upsert_(std::move(upsert)), values_(std::move(values)) {}
  // Statements are finalized before the connection closes.
  ~DurableProgressStore() override { upsert_.reset(); }
  DurableProgressStore(const DurableProgressStore&) = delete;
  DurableProgressStore& operator=(const DurableProgressStore&) = delete;

  [[nodiscard]] std::int32_t get_int(std::string_view key) const override { return values_->get_int(key); }
  [[nodiscard]] float get_float(std::string_view key) const override { return values_->get_float(key); }
  [[nodiscard]] bool has_key(std::string_view key) const override { return values_->has_key(key); }
  [[nodiscard]] std::vector<std::pair<std::string, Value>> entries() const override {
    return values_->entries();
  }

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
  // soon as the disk accepts writes again. Only the write the game asked for logs its failure.
  void save(std::string_view key, const Value& value) {
    if (!commit(key, value)) {
      Log::error("progress store " + quoted(path_) + " could not save \"" + printable(key) +
                 "\": " + sqlite_message(db_.get()));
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
  }

  fs::path path_;
  Db db_;
  Stmt upsert_;
  std::unique_ptr<ProgressStore> values_;
  std::map<std::string, Value, std::less<>> unsaved_;
};

// Validates the file on `db` and loads its entries.
Check validate(sqlite3* db, const fs::path& path, ProgressStore& values, std::size_t& count,
               std::string& reason) {
  if (const Check c = check_layout(db, path, reason); c != Check::ok) return c;
  return load_entries(db, values, count, reason) ? Check::ok : Check::refused;
}

OpenStoreResult open_checked(const fs::path& path, std::string& reason) {
  std::error_code ec;
  if (const fs::path folder = path.parent_path(); !folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) {
      reason = "its folder cannot be created (" + ec.message() + ")";
      return {};
    }
  }
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    reason = create_store(path, false);
  } else if (ec) {
    reason = "it cannot be examined (" + ec.message() + ")";
  } else if (status.type() != fs::file_type::regular) {
    reason = "it is not a regular file";
  } else if (fs::file_size(path, ec) == 0 && !ec) {
    reason = create_store(path, true);
  }
  if (!reason.empty()) return {};
  reason = check_header(path);
  if (!reason.empty()) return {};

  // Validate on a read-only connection first: a file that turns out bad is never written to.
  auto values = make_memory_store();
  std::size_t count = 0;
  bool recovered = false;
  Db db = open_db(path, SQLITE_OPEN_READONLY, reason);
  if (!db) return {};
  Check check = validate(db.get(), path, *values, count, reason);
  if (check == Check::needs_recovery) {
    // A write was cut off by a crash and left a hot journal. The header already showed the file is
    // ours, so let a read-write connection roll the journal back to the last commit, then validate.
    db.reset();
    db = open_db(path, SQLITE_OPEN_READWRITE, reason);
    if (!db) return {};
    values = make_memory_store();
    check = validate(db.get(), path, *values, count, reason);
    recovered = true;
    if (check == Check::needs_recovery)
      reason = "its journal cannot be rolled back (" + sqlite_message(db.get()) + ")";
  }
  if (check != Check::ok) {
    if (const std::string truncated = explain_truncation(path); !truncated.empty()) reason = truncated;
    return {};
  }
  if (!recovered) {
    db.reset();
    db = open_db(path, SQLITE_OPEN_READWRITE, reason);
    if (!db) return {};
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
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
  return {std::make_unique<DurableProgressStore>(path, std::move(db), std::move(upsert), std::move(values)),
          {}};
}

}  // namespace

OpenStoreResult open_durable_store(const fs::path& path) {
  std::string reason;
  OpenStoreResult result = open_checked(path, reason);
  if (!result.store) result.error = "cannot use progress store " + quoted(path) + ": " + reason;
  return result;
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
