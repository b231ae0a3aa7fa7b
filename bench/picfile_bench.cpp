// qx2-pic list over a large picture file: bytes read per second, in whole records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "picture_file.h"

namespace {

namespace fs = std::filesystem;

// A sparse file of `records` blank records in a private directory, removed afterwards.
class SparsePictureFile {
public:
    // mkdtemp replaces the XXXXXX in place, so pattern must be a writable string, and it holds the
    // real directory name only after the call.
    explicit SparsePictureFile(std::size_t records) {
        std::string pattern = (fs::temp_directory_path() / "qx2pic-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        path_ = dir_ / "big.dat";
        // resize_file needs an existing file, so an empty one is made first.
        std::ofstream(path_.string()).close();
        // Growing the file writes no data, and the new bytes read back as zeros: 1000 records of
        // 64,768 bytes make 64,768,000 bytes.
        fs::resize_file(path_, records * qx2::pic::kRecordBytes);
    }
    ~SparsePictureFile() { fs::remove_all(dir_); }
    const fs::path& path() const { return path_; }

private:
    fs::path dir_;
    fs::path path_;
};

void BM_ListPictureFile(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    // Made before the timed loop, so creating the file is not measured.
    const SparsePictureFile file(records);
    for (auto _ : state) {
        // New streams on each pass keep the listing from piling up across iterations.
        std::ostringstream out, warnings;
        qx2::pic::listPictures(file.path(), out, warnings, {});
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records *
                                                      qx2::pic::kRecordBytes));
}
BENCHMARK(BM_ListPictureFile)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
