// Archive writing for the tests.
#include "tape_program/tests/test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

// Makes fixtures for the tests: UTC times from calendar fields, archives written through
// libarchive, text files and file times, plus program paths fixed at compile time. The helpers
// that return nothing check their steps with fatal gtest assertions, which return from the helper
// alone, so its caller runs on unless it checks for the failure.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // tm counts years from 1900 and months from 0: March 1995 is stored as 95 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Reads the fields as UTC, where mktime would apply the local time zone.
  return timegm(&t);
}

void WriteArchive(const std::string& path, const ArchiveRecipe& recipe, const std::vector<Member>& members) {
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_by_name(a, recipe.format.c_str()), ARCHIVE_OK) << archive_error_string(a);
  if (!recipe.filter.empty()) {
    ASSERT_EQ(archive_write_add_filter_by_name(a, recipe.filter.c_str()), ARCHIVE_OK) << archive_error_string(a);
  }
  // Options come after the format and filter because libarchive offers them to the modules already
  // chosen.
  if (!recipe.options.empty()) {
    ASSERT_EQ(archive_write_set_options(a, recipe.options.c_str()), ARCHIVE_OK) << archive_error_string(a);
  }
  if (!recipe.passphrase.empty()) {
    ASSERT_EQ(archive_write_set_passphrase(a, recipe.passphrase.c_str()), ARCHIVE_OK) << archive_error_string(a);
  }
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_filetype(e, m.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, m.directory ? 0755 : 0644);
    // The size must be known before the header is written.
    archive_entry_set_size(e, m.directory ? 0 : static_cast<la_int64_t>(m.data.size()));
    archive_entry_set_mtime(e, m.modified, 0);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    if (!m.directory && !m.data.empty()) {
      // Returns a byte count, not a status.
      ASSERT_EQ(archive_write_data(a, m.data.data(), m.data.size()), static_cast<la_ssize_t>(m.data.size()));
    }
    archive_entry_free(e);
  }
  // Closing writes what is still buffered and the archive's ending, so its errors count too.
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
}

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(test_support::WriteAll(path, text)) << path;
}

void SetModified(const std::string& path, std::time_t modified) {
  struct timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string TapeExePath() { return TAPE_EXE_PATH; }

std::string KeldorinPath() {
#ifdef KELDORIN_PATH
  return KELDORIN_PATH;
#else
  return std::string();
#endif
}
