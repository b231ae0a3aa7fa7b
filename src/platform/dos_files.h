// DOS's files as the C library hands them to the program: handles over host files, DOS names
// mapped to host paths, text mode's CR LF, and saves that replace a file only when they are
// complete.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/output_file.h"

namespace qx2 {

class DosFiles {
  public:
    DosFiles();
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // The calls of the same names in platform.h, with their flags and results.
    int open(const char* path, unsigned flags);
    int read(int handle, std::uint8_t* destination, std::uint16_t count);
    int write(int handle, const std::uint8_t* source, std::uint16_t count);
    long seek(int handle, long offset, int origin);
    int close(int handle);
    // What DOS does at the program's end: every file the program left open is closed.
    void closeAll();
    int openCount() const { return static_cast<int>(files_.size()); }

    // Where a data file of this name is found: the current directory, then the data
    // directories; the name itself when it is nowhere. A path handed out here opens as the
    // host path it is.
    std::string dataFilePath(const std::string& name);
    void setDataDirectories(std::vector<std::string> directories) {
        dataDirectories_ = std::move(directories);
    }

  private:
    struct OpenFile {
        int fd = -1;
        bool text = false;
        bool writable = false;
        bool failed = false;
        bool replacing = false;  // written through `output`, put in place on a clean close
        OutputFile output;
    };

    std::map<int, std::unique_ptr<OpenFile>> files_;
    int nextHandle_ = 5;  // after the five standard handles
    std::vector<std::string> dataDirectories_;
    std::string lastDataPath_;  // a host path dataFilePath handed out
};

}  // namespace qx2
