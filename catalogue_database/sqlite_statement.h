// A prepared SQLite statement that finalizes itself, with the few binds and
// column reads the catalogue database uses.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace catalogue_database {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return statement_; }

  // Text that is UTF-8 goes in as TEXT; other bytes as a BLOB, so that they
  // come back as they were.
  void BindBytes(int column, std::string_view bytes);
  void BindText(int column, std::string_view text) {
    // An empty view may have no data, which SQLite would take for NULL.
    sqlite3_bind_text(statement_, column, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void BindInt(int column, int64_t value) { sqlite3_bind_int64(statement_, column, value); }
  void BindOptional(int column, std::optional<int64_t> value) {
    if (value) BindInt(column, *value); else sqlite3_bind_null(statement_, column);
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(statement_); }
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::optional<int64_t> Optional(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Int(column);
  }
  // A TEXT or BLOB column's bytes.
  std::string_view Bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool ok_ = false;
};

bool IsUtf8(std::string_view bytes);

// The busy timeout of a connection, in milliseconds: ZENDRIL_CLI_BUSY_TIMEOUT
// (seconds), else 10 seconds.
int BusyTimeoutMs();

}  // namespace catalogue_database
