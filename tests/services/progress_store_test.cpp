#include "hl/progress_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hl/bit_cast.h"
#include "hl/desktop.h"
#include "hl/log.h"
#include "hl/random.h"
#include "support/file_size_limit.h"

namespace hl {
namespace {

namespace fs = std::filesystem;

using Value = std::variant<std::int32_t, float>;

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    std::string name = (fs::temp_directory_path() / "haulage-store-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] fs::path store() const { return path_ / "progress.db"; }

 private:
  fs::path path_;
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = read_bytes(entry);
  return files;
}

std::unique_ptr<ProgressStore> open_store(const fs::path& path) {
  auto result = open_durable_store(path);
  EXPECT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.error(), "");
  return result.ok() ? std::move(result).value() : nullptr;
}

void write(ProgressStore& store, const std::string& key, const Value& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    store.set_int(key, *i);
  } else {
    store.set_float(key, std::get<float>(value));
  }
}

// Floats compare bit for bit, except that any NaN matches any NaN (SQLite keeps no NaN payload).
bool same_float(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || hl::bit_cast<std::uint32_t>(a) == hl::bit_cast<std::uint32_t>(b);
}

// Runs SQL on a SQLite file made by hand (not through the store).
void run_sql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

std::int64_t count_rows(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::int64_t rows = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM progress", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    rows = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Every row of a store file as "KIND VALUE" by key, read with SQLite alone (not through the store).
std::map<std::string, std::string> stored_rows(const fs::path& path) {
  std::map<std::string, std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT key, kind, coalesce(int_value, float_value) FROM progress", -1, &stmt,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
          std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))) + " " +
          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// --- The contract both stores keep -------------------------------------------------------------

struct Write {
  std::string key;
  Value value;
};

struct Read {
  std::string key;
  std::int32_t as_int;
  float as_float;
  bool present;
};

struct ContractCase {
  const char* name;
  std::vector<Write> writes;
  std::vector<Read> reads;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const std::string kNulKey(
    "Vehicle\0"
    "2",
    9);

const std::vector<ContractCase>& contract_cases() {
  static const std::vector<ContractCase> cases = {
      {"AbsentKeyReadsZero", {}, {{"TotalCash", 0, 0.0f, false}, {"music", 0, 0.0f, false}}},
      {"IntReadsBackAndItsFloatIsZero", {{"TotalCash", 1000}}, {{"TotalCash", 1000, 0.0f, true}}},
      {"FloatReadsBackAndItsIntIsZero", {{"music", 0.5f}}, {{"music", 0, 0.5f, true}}},
      {"OverwriteSameKind", {{"TotalCash", 1000}, {"TotalCash", -4000}}, {{"TotalCash", -4000, 0.0f, true}}},
      {"OverwriteIntWithFloat", {{"MyControl", 2}, {"MyControl", 1.5f}}, {{"MyControl", 0, 1.5f, true}}},
      {"OverwriteFloatWithInt", {{"music", 0.75f}, {"music", 3}}, {{"music", 3, 0.0f, true}}},
      {"WrittenZeroIsPresent",
       {{"PP", 0}, {"music", 0.0f}},
       {{"PP", 0, 0.0f, true}, {"music", 0, 0.0f, true}}},
      {"IndexedKeysAreDistinct",
       {{"UnlockLevel3", 1}, {"UnlockLevel", 5}, {"UnlockLevel30", 2}, {"UnlockLevelM23", 7}},
       {{"UnlockLevel3", 1, 0.0f, true},
        {"UnlockLevel", 5, 0.0f, true},
        {"UnlockLevel30", 2, 0.0f, true},
        {"UnlockLevelM23", 7, 0.0f, true},
        {"UnlockLevel2", 0, 0.0f, false},
        {"UnlockLevelM2", 0, 0.0f, false}}},
      {"KeysAreCaseSensitive", {{"Once", 1}}, {{"Once", 1, 0.0f, true}, {"once", 0, 0.0f, false}}},
      {"EmptyKey", {{"", 9}}, {{"", 9, 0.0f, true}, {" ", 0, 0.0f, false}}},
      {"UnicodeKey",
       {{"Fahrzeug\xC3\x9C\xF0\x9F\x9A\x9A", 3}},
       {{"Fahrzeug\xC3\x9C\xF0\x9F\x9A\x9A", 3, 0.0f, true}, {"Fahrzeug", 0, 0.0f, false}}},
      {"KeyWithNulByte", {{kNulKey, 4}}, {{kNulKey, 4, 0.0f, true}, {"Vehicle", 0, 0.0f, false}}},
      {"IntExtremes",
       {{"Min", std::numeric_limits<std::int32_t>::min()}, {"Max", std::numeric_limits<std::int32_t>::max()}},
       {{"Min", std::numeric_limits<std::int32_t>::min(), 0.0f, true},
        {"Max", std::numeric_limits<std::int32_t>::max(), 0.0f, true}}},
      {"FloatExtremes",
       {{"Tenth", 0.1f},
        {"Max", -FLT_MAX},
        {"Tiny", std::numeric_limits<float>::denorm_min()},
        {"Inf", -kInf}},
       {{"Tenth", 0, 0.1f, true},
        {"Max", 0, -FLT_MAX, true},
        {"Tiny", 0, std::numeric_limits<float>::denorm_min(), true},
        {"Inf", 0, -kInf, true}}},
      {"FloatNaN", {{"music", kNaN}}, {{"music", 0, kNaN, true}}},
  };
  return cases;
}

enum class Impl { memory, durable, durable_reopened };

class ProgressStoreContract : public ::testing::TestWithParam<std::tuple<Impl, std::size_t>> {};

TEST_P(ProgressStoreContract, ReadsFollowWrites) {
  const auto [impl, index] = GetParam();
  const ContractCase& c = contract_cases()[index];
  TempDir dir;
  Log::clear();
  std::unique_ptr<ProgressStore> store = impl == Impl::memory ? make_memory_store() : open_store(dir.store());
  ASSERT_NE(store, nullptr);
  for (const Write& w : c.writes) write(*store, w.key, w.value);
  if (impl == Impl::durable_reopened) {
    store.reset();
    store = open_store(dir.store());
    ASSERT_NE(store, nullptr);
  }
  for (const Read& r : c.reads) {
    SCOPED_TRACE("key \"" + r.key + "\"");
    EXPECT_EQ(store->get_int(r.key), r.as_int);
    EXPECT_TRUE(same_float(store->get_float(r.key), r.as_float)) << store->get_float(r.key);
    EXPECT_EQ(store->has_key(r.key), r.present);
  }
  // The listing holds each key written once, with its last value and kind, in byte order of the keys.
  std::map<std::string, Value> left;
  for (const Write& w : c.writes) left[w.key] = w.value;
  const auto listed = store->entries();
  ASSERT_EQ(listed.size(), left.size());
  auto want = left.begin();
  for (const auto& [key, value] : listed) {
    EXPECT_EQ(key, want->first);
    ASSERT_EQ(value.index(), want->second.index()) << key;
    if (const auto* i = std::get_if<std::int32_t>(&value))
      EXPECT_EQ(*i, std::get<std::int32_t>(want->second)) << key;
    else
      EXPECT_TRUE(same_float(std::get<float>(value), std::get<float>(want->second))) << key;
    ++want;
  }
  EXPECT_EQ(Log::error_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    AllStores, ProgressStoreContract,
    ::testing::Combine(::testing::Values(Impl::memory, Impl::durable, Impl::durable_reopened),
                       ::testing::Range<std::size_t>(0, contract_cases().size())),
    [](const ::testing::TestParamInfo<ProgressStoreContract::ParamType>& info) {
      const Impl impl = std::get<0>(info.param);
      const char* prefix = impl == Impl::memory ? "Memory" : impl == Impl::durable ? "Durable" : "Reopened";
      return std::string(prefix) + "_" + contract_cases()[std::get<1>(info.param)].name;
    });

// --- Creating and reopening the durable store --------------------------------------------------

TEST(DurableStore, CreatesItsFolderAndAMarkedFileWithNothingBeside) {
  TempDir dir;
  const fs::path path = dir.path() / "a" / "b" / "progress.db";
  {
    auto store = open_store(path);
    ASSERT_NE(store, nullptr);
    store->set_int("Once", 1);
  }
  const std::string bytes = read_bytes(path);
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(be32(68), kProgressStoreApplicationId);
  EXPECT_EQ(be32(60), static_cast<std::uint32_t>(kProgressStoreSchemaVersion));
  // No temporary file or journal is left once the store is closed.
  EXPECT_EQ(listing(path.parent_path()), std::vector<std::string>{"progress.db"});
}

TEST(DurableStore, ManyEntriesSurviveReopen) {
  TempDir dir;
  {
    auto store = open_store(dir.store());
    ASSERT_NE(store, nullptr);
    for (int i = 0; i < 500; ++i) {
      store->set_int("UnlockLevel" + std::to_string(i), i);
      store->set_float("Speed" + std::to_string(i), static_cast<float>(i) / 3.0f);
    }
  }
  auto store = open_store(dir.store());
  ASSERT_NE(store, nullptr);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(store->get_int("UnlockLevel" + std::to_string(i)), i);
    ASSERT_EQ(store->get_float("Speed" + std::to_string(i)), static_cast<float>(i) / 3.0f);
  }
  EXPECT_EQ(count_rows(dir.store()), 1000);
}

// An empty file holds nothing that could be lost (SQLite itself reads it as an empty database), so
// it is made a fresh store instead of being refused.
TEST(DurableStore, ZeroLengthFileBecomesAFreshStore) {
  TempDir dir;
  write_bytes(dir.store(), "");
  {
    auto store = open_store(dir.store());
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->has_key("TotalCash"));
    store->set_int("TotalCash", 1000);
  }
  auto store = open_store(dir.store());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get_int("TotalCash"), 1000);
  store.reset();
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"progress.db"});
}

TEST(DurableStore, FolderThatCannotBeMadeIsReported) {
  TempDir dir;
  write_bytes(dir.path() / "blocker", "a file where a folder should be");
  const fs::path path = dir.path() / "blocker" / "progress.db";
  const auto result = open_durable_store(path);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().find(path.string()), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("folder"), std::string::npos) << result.error();
  EXPECT_EQ(read_bytes(dir.path() / "blocker"), "a file where a folder should be");
}

TEST(DurableStore, DefaultPathFollowsXdgThenHome) {
  struct EnvCase {
    const char* xdg;
    const char* home;
    fs::path expected;
  };
  const EnvCase cases[] = {
      {"/data/xdg", "/home/p", "/data/xdg/haulage/progress.db"},
      {"", "/home/p", "/home/p/.local/share/haulage/progress.db"},
      {"relative/xdg", "/home/p", "/home/p/.local/share/haulage/progress.db"},
      {nullptr, "/home/p", "/home/p/.local/share/haulage/progress.db"},
      {nullptr, nullptr, "haulage-progress.db"},
      {nullptr, "", "haulage-progress.db"},
  };
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto put = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  const std::optional<std::string> xdg = saved("XDG_DATA_HOME");
  const std::optional<std::string> home = saved("HOME");
  for (const EnvCase& c : cases) {
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(default_store_path(), c.expected)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
  put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  put("HOME", home ? home->c_str() : nullptr);
}

// --- Files that are not a store are refused and left as they were ------------------------------

// A valid store with enough entries to span several pages: made by the store, then filled with the
// rows it writes in one transaction rather than one synced commit each.
void make_full_store(const fs::path& path) {
  {
    auto store = open_store(path);
    ASSERT_NE(store, nullptr);
    store->set_int("Vehicle0", 0);
  }
  run_sql(path,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
          "INSERT INTO progress SELECT 'Vehicle' || i, 'int', i, NULL FROM n;");
}

std::string our_ids(std::int32_t version) {
  return "PRAGMA application_id = " + std::to_string(kProgressStoreApplicationId) +
         "; PRAGMA user_version = " + std::to_string(version) + ";";
}

constexpr const char* kLooseTable =
    "CREATE TABLE progress (key TEXT PRIMARY KEY, kind TEXT, int_value INTEGER, float_value REAL);";

// Leaves at `path` a copy of the database at `source` as a crash in the middle of a commit leaves it:
// the file partly rewritten by `update_sql` and a hot journal beside it that holds the old pages.
void make_interrupted_write(const fs::path& source, const fs::path& path, const std::string& update_sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
  // A tiny page cache makes SQLite write changed pages into the file before the commit.
  ASSERT_EQ(
      sqlite3_exec(db, ("PRAGMA cache_size = 1; BEGIN; " + update_sql).c_str(), nullptr, nullptr, nullptr),
      SQLITE_OK);
  const std::string journal = source.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal));
  fs::copy_file(source, path);
  fs::copy_file(journal, path.string() + "-journal");
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  fs::remove(source);
  // SQLite writes the journal's magic number only once it has synced the journal, just before it
  // first writes into the database file: from then on the journal is hot.
  ASSERT_EQ(read_bytes(path.string() + "-journal").substr(0, 8), "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7");
}

constexpr const char* kManyRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) ";

using MakeFile = std::function<void(const fs::path&)>;

// A valid store, then one change that no store of ours ever has.
MakeFile damaged(MakeFile damage) {
  return [damage = std::move(damage)](const fs::path& p) {
    make_full_store(p);
    damage(p);
  };
}

// The same damage in a store whose last write was cut off, with its hot journal beside it. The
// damage lies in pages that write did not touch, so rolling the journal back does not mend it.
MakeFile damaged_with_hot_journal(MakeFile damage) {
  return [damage = std::move(damage)](const fs::path& p) {
    const fs::path source = p.string() + ".source";
    make_full_store(source);
    run_sql(source,
            std::string(kManyRows) + "INSERT INTO progress SELECT 'Extra' || i, 'int', i, NULL FROM n;");
    damage(source);
    make_interrupted_write(source, p,
                           "UPDATE progress SET int_value = int_value + 1 WHERE key LIKE 'Extra%';");
  };
}

MakeFile sql_damage(std::string sql) {
  return [sql = std::move(sql)](const fs::path& p) { run_sql(p, sql); };
}

MakeFile header_bytes(std::size_t at, std::string replacement) {
  return [at, replacement = std::move(replacement)](const fs::path& p) {
    std::string bytes = read_bytes(p);
    bytes.replace(at, replacement.size(), replacement);
    write_bytes(p, bytes);
  };
}

MakeFile appended(std::string tail) {
  return [tail = std::move(tail)](const fs::path& p) { write_bytes(p, read_bytes(p) + tail); };
}

// Points the index entry of key Vehicle5 at another row. Every b-tree stays well formed, so only a
// check that compares each index with its table finds it.
void misdirect_index_entry(const fs::path& p) {
  std::string bytes = read_bytes(p);
  const std::string key = "Vehicle5";
  for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
    const std::size_t next = at + key.size();
    // A table row goes on with its kind ("int"), a longer key with a digit; an index entry with
    // the row id.
    if (bytes.compare(next, 3, "int") == 0 || (bytes[next] >= '0' && bytes[next] <= '9')) continue;
    ++bytes[next];
    write_bytes(p, bytes);
    return;
  }
  ADD_FAILURE() << "no index entry for " << key;
}

// A store of ours holding one row the store would never write, put there by a tool (with the table's
// checks turned off, where they would refuse it).
MakeFile store_with_row(const std::string& row) {
  return damaged(
      sql_damage("PRAGMA ignore_check_constraints = ON; INSERT INTO progress VALUES " + row + ";"));
}

constexpr const char* kWipeTrigger =
    "CREATE TRIGGER wipe AFTER INSERT ON progress BEGIN DELETE FROM progress; END;";

struct BadFile {
  const char* name;
  MakeFile make;
  const char* reason;  // part of the expected message
};

const std::vector<BadFile>& bad_files() {
  static const std::vector<BadFile> files = {
      {"RandomBytes",
       [](const fs::path& p) {
         hl::Random rng(7);
         std::string bytes(4096, '\0');
         for (char& b : bytes) b = static_cast<char>(rng.next32());
         write_bytes(p, bytes);
       },
       "not a SQLite database"},
      {"TextFile", [](const fs::path& p) { write_bytes(p, "TotalCash=1000\n"); }, "not a SQLite database"},
      {"HeaderCutShort",
       [](const fs::path& p) {
         make_full_store(p);
         write_bytes(p, read_bytes(p).substr(0, 60));
       },
       "truncated"},
      {"TruncatedToWholePages",
       [](const fs::path& p) {
         make_full_store(p);
         const std::string bytes = read_bytes(p);
         write_bytes(p, bytes.substr(0, bytes.size() / 2 / 4096 * 4096));
       },
       "truncated"},
      {"TruncatedMidPage",
       [](const fs::path& p) {
         make_full_store(p);
         const std::string bytes = read_bytes(p);
         write_bytes(p, bytes.substr(0, bytes.size() - 100));
       },
       "truncated"},
      {"OtherApplication",
       [](const fs::path& p) { run_sql(p, "CREATE TABLE scores (name TEXT, points INTEGER);"); },
       "another application (application_id 0x00000000)"},
      {"OtherApplicationWithOurTable",
       [](const fs::path& p) {
         run_sql(p, std::string("PRAGMA application_id = 305419896; ") + kLooseTable);
       },
       "another application (application_id 0x12345678)"},
      {"MissingTable", [](const fs::path& p) { run_sql(p, our_ids(1) + "CREATE TABLE other (x INTEGER);"); },
       "its schema is not this game's (table \"progress\" is missing)"},
      {"TableOfAnotherLayout",
       [](const fs::path& p) { run_sql(p, our_ids(1) + "CREATE TABLE progress (key TEXT, value INTEGER);"); },
       "its schema is not this game's (table \"progress\" differs)"},
      {"NewerSchema", [](const fs::path& p) { run_sql(p, our_ids(2) + kLooseTable); }, "schema version 2"},
      {"UnknownKind", store_with_row("('K', 'text', 1, NULL)"), "malformed entry (key \"K\")"},
      {"IntOutOfRange", store_with_row("('TotalCash', 'int', 4294967296, NULL)"),
       "malformed entry (key \"TotalCash\")"},
      {"IntWithAFloatBeside", store_with_row("('TotalCash', 'int', 5, 2.5)"),
       "malformed entry (key \"TotalCash\")"},
      // Rows the checks let through but the store never writes.
      {"FloatOutOfRange", store_with_row("('music', 'float', NULL, 1e300)"),
       "malformed entry (key \"music\")"},
      {"FloatStoredAsText", store_with_row("('music', 'float', NULL, 'loud')"),
       "malformed entry (key \"music\")"},
      {"OtherApplicationWithHotJournal",
       [](const fs::path& p) {
         const fs::path source = p.string() + ".source";
         run_sql(source, std::string("CREATE TABLE scores (name TEXT, points INTEGER); ") + kManyRows +
                             "INSERT INTO scores SELECT 'player' || i, i FROM n;");
         make_interrupted_write(source, p, "UPDATE scores SET points = points + 1000000;");
       },
       "another application (application_id 0x00000000)"},
      {"DamagedPage",
       [](const fs::path& p) {
         make_full_store(p);
         std::string bytes = read_bytes(p);
         // Scribble over the third page, a leaf of the table.
         for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 31);
         write_bytes(p, bytes);
       },
       "fails the integrity check"},
      // Valid stores damaged in one way each: SQLite reads them, but writing would fail or lose rows.
      {"IndexEntryMisdirected", damaged(misdirect_index_entry), "fails the integrity check (row "},
      {"CheckConstraintAltered",
       damaged(sql_damage("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, "
                          "'''float''', '''real''') WHERE name = 'progress';")),
       "its schema is not this game's (table \"progress\" differs)"},
      {"ForeignTrigger", damaged(sql_damage(kWipeTrigger)),
       "its schema is not this game's (unexpected trigger \"wipe\")"},
      {"ForeignView", damaged(sql_damage("CREATE VIEW cash AS SELECT int_value FROM progress;")),
       "(unexpected view \"cash\")"},
      {"ForeignTable", damaged(sql_damage("CREATE TABLE notes (body TEXT);")),
       "(unexpected table \"notes\")"},
      {"ForeignIndex", damaged(sql_damage("CREATE INDEX by_kind ON progress (kind);")),
       "(unexpected index \"by_kind\")"},
      {"WriteVersion255", damaged(header_bytes(18, "\xff")),
       "its header is damaged (file format versions 255 and 1"},
      {"ReadVersion255", damaged(header_bytes(19, "\xff")),
       "its header is damaged (file format versions 1 and 255"},
      {"WriteAheadLog", damaged(sql_damage("PRAGMA journal_mode = WAL;")), "write-ahead log"},
      {"PageSizeDamaged", damaged(header_bytes(16, "\x03\xe8")), "its header is damaged (page size 1000)"},
      {"TextEncodingUtf16", damaged(header_bytes(59, "\x02")), "its text encoding is not UTF-8"},
      {"AppendedBytes", damaged(appended(std::string(100, 'x'))), "it has 100 trailing bytes"},
      {"AppendedPage", damaged(appended(std::string(4096, '\0'))), "it has 4096 trailing bytes"},
      {"ForeignTriggerWithHotJournal", damaged_with_hot_journal(sql_damage(kWipeTrigger)),
       "(unexpected trigger \"wipe\")"},
      {"IndexEntryMisdirectedWithHotJournal", damaged_with_hot_journal(misdirect_index_entry),
       "fails the integrity check (row "},
  };
  return files;
}

class RefusedFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RefusedFile, IsRefusedByNameAndLeftUntouched) {
  const BadFile& bad = bad_files()[GetParam()];
  TempDir dir;
  const fs::path path = dir.store();
  bad.make(path);
  if (HasFatalFailure()) return;
  const std::map<std::string, std::string> before = snapshot(dir.path());

  const auto result = open_durable_store(path);

  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().find("\"" + path.string() + "\""), std::string::npos) << result.error();
  EXPECT_NE(result.error().find(bad.reason), std::string::npos) << result.error();
  EXPECT_EQ(result.error().find('\n'), std::string::npos) << result.error();
  EXPECT_TRUE(snapshot(dir.path()) == before) << "the refused file or a file beside it was changed";
}

INSTANTIATE_TEST_SUITE_P(BadFiles, RefusedFile, ::testing::Range<std::size_t>(0, bad_files().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(bad_files()[info.param].name);
                         });

TEST(DurableStore, WriteCutOffMidCommitIsRolledBackToTheLastCommit) {
  TempDir dir;
  const fs::path source = dir.path() / "source.db";
  make_full_store(source);
  run_sql(source,
          std::string(kManyRows) + "INSERT INTO progress SELECT 'Extra' || i, 'int', i, NULL FROM n;");
  make_interrupted_write(source, dir.store(), "UPDATE progress SET int_value = int_value + 1000000;");
  ASSERT_FALSE(HasFatalFailure());
  Log::clear();
  auto store = open_store(dir.store());
  ASSERT_NE(store, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(store->get_int("Vehicle" + std::to_string(i)), i);
  for (int i = 1; i <= 3000; ++i) ASSERT_EQ(store->get_int("Extra" + std::to_string(i)), i);
  EXPECT_TRUE(Log::contains("rolled back"));
  // While the store is open its lock file stands beside it; the journal is gone.
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"progress.db", "progress.db.lock"}));
}

TEST(DurableStore, FolderAtTheStorePathIsRefused) {
  TempDir dir;
  fs::create_directory(dir.store());
  const auto result = open_durable_store(dir.store());
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().find("not a regular file"), std::string::npos) << result.error();
  EXPECT_TRUE(fs::is_empty(dir.store()));
}

// A path that names a folder (ends in a separator, or is "." or "..") is refused before anything is
// made: not the folder, nor a lock file.
TEST(DurableStore, APathNamingAFolderIsRefusedWithoutCreatingAnything) {
  TempDir dir;
  fs::create_directory(dir.path() / "saves");
  for (const char* name : {"missing/", "missing/deeper/", "saves/", ".", "saves/.."}) {
    SCOPED_TRACE(name);
    const auto result = open_durable_store(dir.path() / name);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error().find("it names a folder"), std::string::npos) << result.error();
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"saves"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "saves"));
  }
}

// A store reached through a symbolic link is made and kept at the link's target; the link stays.
TEST(DurableStore, ASymlinkedStoreIsKeptAtItsTarget) {
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "link to an empty file" : "link to a file not made yet");
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    const fs::path target = dir.path() / "real" / "progress.db";
    if (target_exists) write_bytes(target, "");
    fs::create_symlink("real/progress.db", dir.store());
    {
      auto store = open_store(dir.store());
      ASSERT_NE(store, nullptr);
      store->set_int("TotalCash", 700);
    }
    EXPECT_TRUE(fs::is_symlink(dir.store()));
    EXPECT_EQ(stored_rows(target), (std::map<std::string, std::string>{{"TotalCash", "int 700"}}));
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"progress.db", "real"}));
    EXPECT_EQ(listing(dir.path() / "real"), std::vector<std::string>{"progress.db"});
    auto store = open_store(dir.store());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->get_int("TotalCash"), 700);
  }
}

// What a kill while a store is being made leaves behind: the half-made store and its journal under
// their temporary name, or, between link and unlink, a second name for the live store.
void leave_creation_leftovers(const fs::path& store) {
  const std::string base = store.string();
  write_bytes(base + ".new-Ab12Cd", "SQLite format 3");
  write_bytes(base + ".new-Ab12Cd-journal", "journal");
  fs::create_hard_link(store, base + ".new-Zz09Yy");
}

// Names that only look like leftovers, and a leftover of another store.
const std::vector<std::string> kNotLeftovers = {
    "other.db.new-Ab12Cd",    "progress.db.new-Ab12C",           "progress.db.new-Ab12Cde",
    "progress.db.new-Ab_2Cd", "progress.db.new-Ab12Cd-journal2", "progress.dbnew-Ab12Cd"};

TEST(DurableStore, LeftoversOfAnInterruptedCreationAreRemovedAndNothingElse) {
  TempDir dir;
  {
    auto store = open_store(dir.store());
    ASSERT_NE(store, nullptr);
    store->set_int("TotalCash", 900);
  }
  leave_creation_leftovers(dir.store());
  for (const std::string& name : kNotLeftovers) write_bytes(dir.path() / name, "not ours");
  fs::create_directory(dir.path() / "progress.db.new-Qq11Qq");
  std::vector<std::string> kept = kNotLeftovers;
  kept.push_back("progress.db");
  kept.push_back("progress.db.new-Qq11Qq");
  std::sort(kept.begin(), kept.end());

  {
    auto store = open_store(dir.store());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->get_int("TotalCash"), 900);
  }
  EXPECT_EQ(listing(dir.path()), kept);
  EXPECT_EQ(fs::hard_link_count(dir.store()), 1u);
  for (const std::string& name : kNotLeftovers) EXPECT_EQ(read_bytes(dir.path() / name), "not ours");
}

// One game process keeps a store at a time. A second is refused by name, touching nothing (not
// even the first one's leftovers), until the first ends; a killed process's lock ends with it.
TEST(DurableStore, ASecondProcessIsRefusedUntilTheFirstHasGone) {
  TempDir dir;
  const fs::path path = dir.store();
  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto result = open_durable_store(path);
    if (!result.ok()) ::_exit(2);
    result.value()->set_int("TotalCash", 1200);
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    char ignored = 0;
    (void)::read(hold[0], &ignored, 1);  // blocks until the parent kills this process
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the first process could not open the store";
  leave_creation_leftovers(path);
  const std::map<std::string, std::string> before = snapshot(dir.path());

  const auto second = open_durable_store(path);
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "progress store \"" + path.string() + "\" is in use by another Haulage process");
  EXPECT_TRUE(snapshot(dir.path()) == before) << "the refused open changed a file";

  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(ready[0]);
  ::close(hold[1]);
  {
    auto store = open_store(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->get_int("TotalCash"), 1200);
    // Within one process too, a second open of a store that is open is refused.
    const auto again = open_durable_store(path);
    EXPECT_FALSE(again.ok());
    EXPECT_NE(again.error().find("already open in this process"), std::string::npos) << again.error();
  }
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"progress.db"});
}

// --- Writes the disk refuses -------------------------------------------------------------------

// Runs `body` in a child process and expects it to end without a failed expectation. Failures
// inside the child are printed there; the exit status carries the verdict.
void expect_in_child(const std::function<void()>& body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child reported failures (status " << status << ")";
}

TEST(DurableStore, ReadOnlyFileKeepsNewValuesInMemoryAndLogsEachFailedWrite) {
  TempDir dir;
  const fs::path path = dir.store();
  {
    auto store = open_store(path);
    ASSERT_NE(store, nullptr);
    store->set_int("TotalCash", 1000);
  }
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string before = read_bytes(path);

  // Root writes to any file, so the child gives up root first to meet a read-only file for real.
  expect_in_child([&] {
    if (::geteuid() == 0) {
      ASSERT_EQ(::setgid(65534), 0);
      ASSERT_EQ(::setuid(65534), 0);
    }
    ASSERT_NE(::access(path.c_str(), W_OK), 0);
    Log::clear();
    auto result = open_durable_store(path);
    ASSERT_TRUE(result.ok()) << result.error();
    ProgressStore& store = *result.value();
    EXPECT_EQ(store.get_int("TotalCash"), 1000);
    EXPECT_EQ(Log::error_count(), 1u);
    EXPECT_TRUE(Log::contains("read-only"));

    store.set_int("TotalCash", 2000);
    store.set_float("music", 0.5f);
    EXPECT_EQ(store.get_int("TotalCash"), 2000);
    EXPECT_EQ(store.get_float("music"), 0.5f);
    EXPECT_EQ(Log::error_count(), 3u);
    EXPECT_TRUE(Log::contains("\"" + path.string() + "\" could not save \"TotalCash\""));
    EXPECT_TRUE(Log::contains("\"" + path.string() + "\" could not save \"music\""));
    EXPECT_NE(store.save_error().find("readonly"), std::string::npos) << store.save_error();
  });

  EXPECT_TRUE(read_bytes(path) == before) << "the read-only file was changed";
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"progress.db"});
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  auto store = open_store(path);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get_int("TotalCash"), 1000);
  EXPECT_FALSE(store->has_key("music"));
}

TEST(DurableStore, RefusedWritesAreLoggedKeptAndSavedOnceTheDiskTakesWritesAgain) {
  TempDir dir;
  const fs::path path = dir.store();
  auto store = open_store(path);
  ASSERT_NE(store, nullptr);
  store->set_int("TotalCash", 1000);
  const std::string before = read_bytes(path);
  Log::clear();
  {
    const test::FileSizeLimit full(0);
    store->set_int("TotalCash", 5000);
    store->set_float("music", 0.25f);
    store->set_int("TotalCash", 6000);
  }
  EXPECT_EQ(store->get_int("TotalCash"), 6000);
  EXPECT_EQ(store->get_float("music"), 0.25f);
  EXPECT_EQ(Log::error_count(), 3u);  // one line per refused write, none for retries
  EXPECT_TRUE(Log::contains("\"" + path.string() + "\" could not save \"TotalCash\""));
  EXPECT_TRUE(Log::contains("\"" + path.string() + "\" could not save \"music\""));
  EXPECT_TRUE(read_bytes(path) == before) << "a refused write changed the file";
  EXPECT_EQ(stored_rows(path), (std::map<std::string, std::string>{{"TotalCash", "int 1000"}}));
  EXPECT_FALSE(store->saving_ok());
  EXPECT_NE(store->save_error().find("\"" + path.string() + "\""), std::string::npos) << store->save_error();
  EXPECT_EQ(store->save_error().find("TotalCash"), std::string::npos) << "the cause, not the key";

  // The next accepted write carries the unsaved values along.
  store->set_int("UnlockLevel0", 1);
  EXPECT_EQ(Log::error_count(), 3u);
  EXPECT_TRUE(store->saving_ok()) << store->save_error();
  store.reset();
  auto reopened = open_store(path);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->get_int("TotalCash"), 6000);
  EXPECT_EQ(reopened->get_float("music"), 0.25f);
  EXPECT_EQ(reopened->get_int("UnlockLevel0"), 1);
}

// SQLite notices that the file it writes has been unlinked and refuses to write into it.
TEST(DurableStore, AStoreDeletedDuringPlaySaysItIsNotSaving) {
  TempDir dir;
  auto store = open_store(dir.store());
  ASSERT_NE(store, nullptr);
  store->set_int("TotalCash", 1000);
  EXPECT_TRUE(store->saving_ok());
  ASSERT_TRUE(fs::remove(dir.store()));
  store->set_int("TotalCash", 2000);
  EXPECT_EQ(store->get_int("TotalCash"), 2000);
  EXPECT_FALSE(store->saving_ok());
  EXPECT_NE(store->save_error().find("\"" + dir.store().string() + "\""), std::string::npos)
      << store->save_error();
}

// --- A process killed in the middle of a burst of writes ---------------------------------------

// The write made at sequence number `seq` of a burst: keys cycle over game-like names and every
// fifth write is a float, so kinds get overwritten too. Values are unique to their write.
Write burst_write(std::int32_t seq) {
  static const char* const keys[] = {"TotalCash", "UnlockLevel0", "UnlockLevel1", "UnlockLevelM20",
                                     "Vehicle1",  "Vehicle2",     "MyControl",    "music",
                                     "Once",      "PP",           "UnlockAllCars"};
  std::string key = keys[static_cast<std::size_t>(seq) % std::size(keys)];
  if (seq % 5 == 0) return {std::move(key), static_cast<float>(seq) + 0.5f};
  return {std::move(key), seq};
}

using Model = std::map<std::string, Value>;

bool store_matches(const ProgressStore& store, const Model& model) {
  for (const auto& [key, value] : model) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      if (store.get_int(key) != *i || store.get_float(key) != 0.0f) return false;
    } else if (store.get_float(key) != std::get<float>(value) || store.get_int(key) != 0) {
      return false;
    }
  }
  return true;
}

bool read_seq(int fd, std::int32_t& seq) {
  auto* out = reinterpret_cast<char*>(&seq);
  std::size_t got = 0;
  while (got < sizeof seq) {
    const ssize_t n = ::read(fd, out + got, sizeof seq - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

TEST(DurableStore, KillDuringABurstLosesNoReturnedWriteAndInventsNothing) {
  TempDir dir;
  const fs::path path = dir.store();
  constexpr std::int32_t kBurst = 1'000'000;  // far more than a child gets through before the kill
  const struct {
    std::int32_t kill_after;
    useconds_t extra_delay_us;
  } rounds[] = {{150, 0}, {300, 130}, {500, 410}, {700, 50}, {900, 870}};

  Model committed;  // what the file holds after the previous round
  std::int32_t base = 0;
  int hot_journals = 0;
  for (const auto& round : rounds) {
    SCOPED_TRACE("kill after " + std::to_string(round.kill_after) + " writes");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      auto result = open_durable_store(path);
      if (!result.ok()) ::_exit(2);
      for (std::int32_t seq = base + 1; seq <= base + kBurst; ++seq) {
        const Write w = burst_write(seq);
        write(*result.value(), w.key, w.value);
        if (::write(fds[1], &seq, sizeof seq) != sizeof seq) ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    std::int32_t last = base;
    std::int32_t seq = 0;
    while (last < base + round.kill_after && read_seq(fds[0], seq)) last = seq;
    if (round.extra_delay_us > 0) ::usleep(round.extra_delay_us);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    while (read_seq(fds[0], seq)) last = seq;  // reports sent before the child died
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself: " << status;
    ASSERT_GT(last, base + round.kill_after - 1);
    if (fs::exists(path.string() + "-journal")) ++hot_journals;

    // Every reported write is in the file; the one in flight at the kill may be too, nothing else.
    Model reported = committed;
    for (std::int32_t s = base + 1; s <= last; ++s) {
      const Write w = burst_write(s);
      reported[w.key] = w.value;
    }
    Model in_flight = reported;
    const Write next = burst_write(last + 1);
    in_flight[next.key] = next.value;

    auto store = open_store(path);
    ASSERT_NE(store, nullptr);
    const bool has_reported = store_matches(*store, reported);
    const bool has_in_flight = store_matches(*store, in_flight);
    ASSERT_TRUE(has_reported || has_in_flight) << "last reported write " << last;
    committed = has_reported ? reported : in_flight;
    EXPECT_EQ(count_rows(path), static_cast<std::int64_t>(committed.size()));
    base = last + 1;
    store.reset();
  }
  RecordProperty("kills_that_left_a_hot_journal", hot_journals);
}

// --- The host's flush ---------------------------------------------------------------------------

// At each flush, reads the file with SQLite alone: a flush comes after the commit, so what the
// store has just written is there by then.
class WatchingHost final : public StoreHost {
 public:
  explicit WatchingHost(fs::path path) : path_(std::move(path)) {}
  [[nodiscard]] fs::path default_path() const override { return path_; }
  void flush() override { seen.push_back(stored_rows(path_)); }
  std::vector<std::map<std::string, std::string>> seen;  // the file's rows at each flush

 private:
  fs::path path_;
};

// A store on a fresh file, watched by its host.
struct WatchedStore {
  TempDir dir;
  WatchingHost host{dir.store()};
  std::unique_ptr<ProgressStore> store = [this] {
    auto opened = open_durable_store(dir.store(), &host);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened.ok() ? std::move(opened).value() : nullptr;
  }();
};
using Rows = std::map<std::string, std::string>;

TEST(DurableStore, FlushesItsHostAfterEveryWriteThatReachedTheFile) {
  WatchedStore w;
  ASSERT_NE(w.store, nullptr);
  w.store->set_int("TotalCash", 1000);
  w.store->set_float("music", 0.25f);
  w.store->set_int("TotalCash", 1500);
  ASSERT_EQ(w.host.seen.size(), 3u);
  EXPECT_EQ(w.host.seen[0], (Rows{{"TotalCash", "int 1000"}}));
  EXPECT_EQ(w.host.seen[1], (Rows{{"TotalCash", "int 1000"}, {"music", "float 0.25"}}));
  EXPECT_EQ(w.host.seen[2], (Rows{{"TotalCash", "int 1500"}, {"music", "float 0.25"}}));
}

// A write the disk refused brings nothing new to flush; the next accepted write carries it along.
TEST(DurableStore, FlushesNoWriteTheDiskRefused) {
  WatchedStore w;
  ASSERT_NE(w.store, nullptr);
  w.store->set_int("TotalCash", 1000);
  {
    const test::FileSizeLimit full(0);
    w.store->set_int("TotalCash", 5000);
  }
  EXPECT_EQ(w.host.seen.size(), 1u);
  w.store->set_int("UnlockLevel0", 1);
  ASSERT_EQ(w.host.seen.size(), 2u);
  EXPECT_EQ(w.host.seen[1], (Rows{{"TotalCash", "int 5000"}, {"UnlockLevel0", "int 1"}}));
}

}  // namespace
}  // namespace hl
