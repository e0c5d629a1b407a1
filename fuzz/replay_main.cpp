// Replays fuzz inputs without libFuzzer: each file named on the command line,
// and each file in each directory named, goes to LLVMFuzzerTestOneInput once,
// as does the empty input.  Any compiler builds it, so the committed corpora
// also run the code paths that only some compilers or processors take.
// Standard output (the routines' console lines) is discarded; a failed check
// or sanitizer report ends the process on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Exactly as long as the file, so that a read past its end is caught.
void run(const std::vector<char>& bytes) {
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  LLVMFuzzerTestOneInput(data.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (fs::is_regular_file(path)) {
      files.push_back(path);
    } else {
      std::fprintf(stderr, "no such file or directory: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  std::fflush(stdout);
  const int saved_stdout = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (saved_stdout < 0 || null_fd < 0 || dup2(null_fd, 1) < 0) {
    std::perror("redirecting standard output");
    return 2;
  }
  close(null_fd);

  run({});
  for (const auto& file : files) {
    std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(file)));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 2;
    }
    run(bytes);
  }

  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  std::printf("replayed %zu inputs and the empty one\n", files.size());
  return 0;
}
