// Runs the numbering pass beside a plain copy of the same file, the usual
// one-liners and the window's commands, several times each, and prints the
// median wall time, the peak memory and the ratio of each time to the copy.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  long peakKilobytes = 0;
  std::string output;
};

// Runs a command, waits for it and reports its wall time, its peak resident
// memory and what it printed.
std::optional<Run> RunCommand(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const fs::path outputFile = fs::current_path() / "stdout.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream printed(outputFile);
  return Run{std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss,
             std::string(std::istreambuf_iterator<char>(printed), {})};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The seconds that a window benchmark printed after `name`.
double Reported(const std::string& output, const std::string& name) {
  const std::size_t at = output.find(name + " ");
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + name.size() + 1);
}

struct Contender {
  std::string name;
  std::vector<std::string> command;
  std::string reported;  // empty: the process's wall time counts
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: bench-compare PROGRAM.nc [RUNS]\n", stderr);
    return 2;
  }
  const fs::path program = fs::absolute(argv[1]);
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path tools = fs::absolute(fs::path(argv[0])).parent_path();
  const fs::path ncnum = tools.parent_path() / "ncnum" / "ncnum";
  const std::string awk = access("/usr/bin/mawk", X_OK) == 0 ? "mawk" : "awk";

  const fs::path work = fs::temp_directory_path() / ("fnu-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  fs::current_path(work);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const std::string file = program.string();
  const std::vector<Contender> contenders = {
      {"copy (cat file > copy)", {"sh", "-c", "cat \"$1\" > copy.nc", "sh", file}, ""},
      {"numbering pass (Text.txt)", {(tools / "bench-number-file").string(), file, "1", "1"}, ""},
      {"ncnum file > out",
       {"sh", "-c", "\"$1\" \"$2\" > ncnum.nc", "sh", ncnum.string(), file},
       ""},
      {"ncnum -o out file (synced)", {ncnum.string(), "-o", "ncnum-o.nc", file}, ""},
      {"ncnum --fanuc file > out",
       {"sh", "-c", "\"$1\" --fanuc \"$2\" > fanuc.nc", "sh", ncnum.string(), file},
       ""},
      {"ncnum --fanuc < pipe > out",
       {"sh", "-c", "cat \"$2\" | \"$1\" --fanuc > fanuc-pipe.nc", "sh", ncnum.string(), file},
       ""},
      {"ncnum --fanuc numbered > out",
       {"sh", "-c", "\"$1\" --fanuc numbered.nc > renumbered.nc", "sh", ncnum.string()},
       ""},
      {"ncnum --remove numbered > out",
       {"sh", "-c", "\"$1\" --remove numbered.nc > removed.nc", "sh", ncnum.string()},
       ""},
      {awk + " one-liner",
       {"sh", "-c",
        awk + " '{ sub(/\\r$/, \"\"); printf \"N%d %s\\r\\n\", NR, $0 }' \"$1\" > awk.nc", "sh",
        file},
       ""},
      {"perl one-liner",
       {"sh", "-c", "perl -pe 's/\\r?\\n\\z//; $_ = \"N$. $_\\r\\n\"' \"$1\" > perl.nc", "sh",
        file},
       ""},
      {"window: Load File", {(tools / "bench-window").string(), "load", file}, "load"},
      {"window: Renumber to the question",
       {(tools / "bench-window").string(), "renumber", file},
       "renumber"},
  };

  // The NC rules also run on the program as --fanuc numbers it, where every
  // block carries a number to replace or remove.
  if (!RunCommand(
          {"sh", "-c", "\"$1\" --fanuc \"$2\" > numbered.nc", "sh", ncnum.string(), file})) {
    std::fputs("bench-compare: ncnum --fanuc failed\n", stderr);
    return 1;
  }
  const double megabytes = static_cast<double>(fs::file_size(program)) / 1e6;
  std::printf("%s: %.1f MB, %d runs each, median wall time\n\n", file.c_str(), megabytes, runs);
  std::printf("| %-34s | %9s | %9s | %8s | %9s |\n", "what", "seconds", "x copy", "peak MB",
              "x file");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(11, '-').c_str(),
              std::string(11, '-').c_str(), std::string(10, '-').c_str(),
              std::string(11, '-').c_str());
  // Round after round of every contender, each run after a sync, so that
  // writeback of an earlier run's output does not slow a later one down.
  std::vector<std::vector<double>> seconds(contenders.size());
  std::vector<long> peaks(contenders.size(), 0);
  std::vector<bool> failed(contenders.size(), false);
  std::string lastWindowOutput;
  for (int round = 0; round < runs; ++round) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      if (failed[i]) continue;
      sync();
      const std::optional<Run> run = RunCommand(contenders[i].command);
      if (!run) {
        failed[i] = true;
        continue;
      }
      seconds[i].push_back(contenders[i].reported.empty()
                               ? run->seconds
                               : Reported(run->output, contenders[i].reported));
      peaks[i] = std::max(peaks[i], run->peakKilobytes);
      if (contenders[i].reported == "load") lastWindowOutput = run->output;
    }
  }
  double floor = 0;
  double plain = 0;
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    if (failed[i] || seconds[i].empty()) {
      std::printf("| %-34s | failed, or a tool is missing |\n", contenders[i].name.c_str());
      continue;
    }
    const double median = Median(seconds[i]);
    if (floor == 0) floor = median;
    if (contenders[i].name == "ncnum file > out") plain = median;
    const double peakMegabytes = static_cast<double>(peaks[i]) * 1024 / 1e6;
    std::printf("| %-34s | %9.3f | %9.2f | %8.1f | %9.2f |", contenders[i].name.c_str(), median,
                median / floor, peakMegabytes, peakMegabytes / megabytes);
    // The NC rules against the plain pass they must keep pace with.
    if (contenders[i].name.starts_with("ncnum --") && plain > 0) {
      std::printf(" %.2f x ncnum", median / plain);
    }
    std::printf("\n");
  }

  const std::string numbered = ReadAll("Text.txt");
  std::printf("\n--fanuc from a pipe: %s; renumbering its own output: %s\n",
              ReadAll("fanuc-pipe.nc") == ReadAll("fanuc.nc") ? "same bytes" : "DIFFERENT",
              ReadAll("renumbered.nc") == ReadAll("numbered.nc") ? "same bytes" : "DIFFERENT");
  std::printf("same bytes as the numbering pass: ncnum %s, ncnum -o %s, %s %s, perl %s\n",
              ReadAll("ncnum.nc") == numbered ? "yes" : "NO",
              ReadAll("ncnum-o.nc") == numbered ? "yes" : "NO", awk.c_str(),
              ReadAll("awk.nc") == numbered ? "yes" : "NO",
              ReadAll("perl.nc") == numbered ? "yes" : "NO");
  if (!lastWindowOutput.empty()) {
    std::printf("after Load File: Ctrl-End %.3f s, a key press at the end %.3f s\n",
                Reported(lastWindowOutput, "ctrl-end"), Reported(lastWindowOutput, "key"));
  }
  fs::current_path(tools);
  fs::remove_all(work);
  return 0;
}
