// Temporary directories, archive writing and child processes for the tests.
#include "tape_program/tests/test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// Gives the tests their surroundings: temporary directories, archives written through libarchive,
// files with set times, and child processes. RunProgram merges the environment, puts the input
// into a file in a TempDir of its own, forks, and lets ReadAll empty both output pipes before it
// waits for the child. The ASSERT checks in the void helpers leave only the helper, so a calling
// test runs on after a failure unless it checks for one itself.
extern char** environ;

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tape_exe_test_XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with a
  // closing zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path_ = name.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, as a destructor must not let an
  // exception out.
  std::filesystem::remove_all(path_, ec);
}

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // A tm counts years from 1900 and months from 0, so March 1994 is 94 and 2. timegm reads the
  // fields as UTC, whatever TZ says.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

void WriteArchive(const std::string& path, const ArchiveRecipe& recipe, const std::vector<Member>& members) {
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_by_name(a, recipe.format.c_str()), ARCHIVE_OK) << archive_error_string(a);
  if (!recipe.filter.empty()) {
    ASSERT_EQ(archive_write_add_filter_by_name(a, recipe.filter.c_str()), ARCHIVE_OK) << archive_error_string(a);
  }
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
    // The size has to be known before the header is written, since formats such as ustar store it
    // ahead of the data.
    archive_entry_set_size(e, m.directory ? 0 : static_cast<la_int64_t>(m.data.size()));
    archive_entry_set_mtime(e, m.modified, 0);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    if (!m.directory && !m.data.empty()) {
      ASSERT_EQ(archive_write_data(a, m.data.data(), m.data.size()), static_cast<la_ssize_t>(m.data.size()));
    }
    archive_entry_free(e);
  }
  // Closing writes what is still buffered and the end of the archive, so errors can first show
  // here.
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string and no test failure, just like an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetModified(const std::string& path, std::time_t modified) {
  // The first time is the access time, the second the modification time; both are set alike.
  struct timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

namespace {

// Waits on both pipes at once: reading one to its end first could hang, with the child blocked on
// the other once it is full. Takes over both descriptors and closes each at its end or on a read
// error.
void ReadAll(int outFd, int errFd, ProcessResult* result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* targets[2] = {&result->out, &result->err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        targets[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors and sets their revents to 0, so a finished pipe is not
        // read again.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                  const std::map<std::string, std::string>& environment, const std::string& input) {
  ProcessResult result;
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string item(*e);
    // Split at the first '=', so a value may hold more of them: "A=b=c" gives A the value "b=c".
    size_t eq = item.find('=');
    if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  // The pointers lead into the strings of envText, and below into argCopy, so neither vector may
  // change before execve.
  for (std::string& item : envText) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& item : argCopy) args.push_back(item.data());
  args.push_back(nullptr);

  // The input goes through a file, so a child that reads nothing cannot block.
  TempDir scratch;
  std::string inputPath = scratch / "input";
  WriteText(inputPath, input);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int in = open(inputPath.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    // The directory changes before execve, so a relative program path is looked up from there.
    // Status 126 means that chdir failed, 127 that execve did. _exit keeps the child from running
    // the test program's exit handlers.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent holds a write end open, its reads never see the end of the output and ReadAll
  // would not return.
  close(outPipe[1]);
  close(errPipe[1]);
  // Read before waiting: a child blocked on a full pipe would never exit.
  ReadAll(outPipe[0], errPipe[0], &result);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      // One CR goes, and only before a LF. "a\r\n\nb" gives "a", an empty line and "b"; a last
      // line without LF keeps its CR.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The build has to define TAPE_EXE_PATH as a string; KELDORIN_PATH may be left undefined.
std::string TapeExePath() { return TAPE_EXE_PATH; }

std::string KeldorinPath() {
#ifdef KELDORIN_PATH
  return KELDORIN_PATH;
#else
  return std::string();
#endif
}
