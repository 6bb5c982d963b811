/*
 * Runs an external formatter over a piece of code and hands back either its standard output or a
 * text saying why there is none. The platform picks one of two bodies for the same function: one
 * spawns the program directly with its descriptors redirected, the other builds a shell command.
 * Both feed the code from a temporary file, drain the output before collecting the exit status,
 * and fill `formatted` only when that status is zero.
 */
#include "rustfmt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <process.h>

#include <filesystem>
#include <fstream>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace vantor::expand_tool {

#ifndef _WIN32

namespace {

// The code goes through a temporary file rather than a pipe, so that neither side can block
// while the other waits.
FILE* file_holding(const std::string& code) {
  FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  // Flushing matters because the child reads the descriptor and cannot see bytes still in the
  // stdio buffer.
  if (std::fwrite(code.data(), 1, code.size(), file) != code.size() || std::fflush(file) != 0) {
    std::fclose(file);
    return nullptr;
  }
  // The child's descriptor shares this file offset, so without the rewind it would start at the
  // end and read nothing.
  std::rewind(file);
  return file;
}

}  // namespace

RustfmtRun run_rustfmt(const std::string& program, const std::string& code) {
  RustfmtRun run;
  FILE* input = file_holding(code);
  if (input == nullptr) {
    run.failure = "cannot write a temporary file";
    return run;
  }
  int out[2];
  if (pipe(out) != 0) {
    std::fclose(input);
    run.failure = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(input), 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string name = program;
  char edition_flag[] = "--edition", edition[] = "2021", emit_flag[] = "--emit", emit[] = "stdout";
  char* argv[] = {name.data(), edition_flag, edition, emit_flag, emit, nullptr};
  pid_t pid = 0;
  // The call returns an error number instead of setting `errno`, hence `strerror(spawned)` below.
  int spawned = posix_spawnp(&pid, name.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the loop below, or `read` would never
  // report end of file.
  close(out[1]);
  std::fclose(input);
  if (spawned != 0) {
    close(out[0]);
    run.failure = std::string("cannot run ") + program + ": " + std::strerror(spawned);
    return run;
  }
  run.found = true;
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  // Waiting comes after the drain, since a child blocked on a full pipe would never exit.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.formatted = std::move(text);
  } else if (WIFEXITED(status)) {
    run.failure = program + " exited with status " + std::to_string(WEXITSTATUS(status));
  } else {
    run.failure = program + " was ended by a signal";
  }
  return run;
}

#else

// Windows: the command line goes through the shell, the code through a temporary file.
RustfmtRun run_rustfmt(const std::string& program, const std::string& code) {
  RustfmtRun run;
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  if (error) {
    run.failure = "no temporary directory";
    return run;
  }
  path /= "vantor-expand-" + std::to_string(_getpid()) + ".rs";
  {
    // The enclosing block closes the stream, and so flushes it, before the shell opens the file.
    std::ofstream file(path, std::ios::binary);
    file << code;
    if (!file) {
      run.failure = "cannot write a temporary file";
      return run;
    }
  }
  // `cmd.exe` strips the outermost pair of quotes, which leaves the inner pairs around the program
  // and the path so that spaces in them survive.
  std::string command =
      "\"\"" + program + "\" --edition 2021 --emit stdout < \"" + path.string() + "\"\"";
  FILE* pipe = _popen(command.c_str(), "rb");
  if (pipe == nullptr) {
    std::filesystem::remove(path, error);
    run.failure = "cannot run " + program;
    return run;
  }
  std::string text;
  char buffer[1 << 14];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = _pclose(pipe);
  std::filesystem::remove(path, error);
  run.found = status != 9009;  // cmd.exe's status for a command it cannot find
  if (status == 0) {
    run.formatted = std::move(text);
  } else {
    run.failure = program + " exited with status " + std::to_string(status);
  }
  return run;
}

#endif

}  // namespace vantor::expand_tool
