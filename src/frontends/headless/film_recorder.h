// The frames of films (a script's `record`). Each frame's picture is drawn, compared with the
// one before and encoded on worker threads, side by side with the frames around it, while the
// files take their names strictly in frame order, as when written one after the other: a frame
// like the one before it is that one's file again, and the first frame that cannot be written
// ends the films there, no frame after it getting a name. The files are the same bytes and
// links whatever the threads' timing, and the same as with no threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "frontends/common/display_watch.h"
#include "frontends/headless/film_png.h"
#include "platform/machine.h"

namespace qx2 {

class FilmRecorder {
  public:
    struct Failure {
        int line = 0;  // the script line that asked for the frame
        std::string path;
        std::error_code error;
    };

    // Frames are made on `threads` worker threads; with 0, each one is written at once on the
    // thread that gives it.
    explicit FilmRecorder(unsigned threads = defaultThreads());
    // Writes every frame given (up to a failure), then stops the threads.
    ~FilmRecorder();
    FilmRecorder(const FilmRecorder&) = delete;
    FilmRecorder& operator=(const FilmRecorder&) = delete;

    // As many as the processors allow beside the machine's thread, at most four.
    static unsigned defaultThreads();

    // A new film begins: its first frame is a file of its own.
    void startFilm();
    // What the monitor shows now, as the next frame at `path` (an output file, see
    // common/output_file.h), asked for by script line `line`.
    void add(Machine& machine, std::string path, int line);
    // Waits until every frame given has its file, or one could not be written.
    void wait();
    // The frame that could not be written, once its turn has come.
    std::optional<Failure> failure() const;

  private:
    struct Frame;
    struct Encoding;
    // Big buffers handed back when their last user is done, for the frames to come: a frame's
    // pictures are not allocated (and their pages touched) afresh.
    template <typename T>
    class Spares {
      public:
        std::shared_ptr<T> take();

      private:
        std::mutex mutex_;
        std::vector<std::unique_ptr<T>> spare_;
    };

    void work();
    // Makes the frame's file content; the frames before it may still be in the making.
    void make(Frame& frame);
    // Names the files of the frames that are ready, in order; `lock` holds mutex_.
    void nameReadyFrames(std::unique_lock<std::mutex>& lock);
    std::error_code name(Frame& frame);

    // First, so that they outlast every frame.
    Spares<DisplayFrame> displays_;
    Spares<Picture> pictures_;
    Spares<Encoding> encodings_;

    const unsigned threadCount_;
    std::vector<std::thread> threads_;

    // Of the machine's thread.
    std::shared_ptr<Frame> lastDrawn_;  // the last frame of the film with a picture of its own
    DisplayWatch watch_;                // what may have changed since that frame
    bool filmStarted_ = false;
    std::uint64_t lastDecodes_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable work_;  // for the workers: frames to make, or the end
    std::condition_variable room_;  // for the machine's thread: frames named, or a failure
    std::deque<std::shared_ptr<Frame>> unnamed_;  // in frame order
    std::deque<std::shared_ptr<Frame>> toMake_;   // for the workers, in frame order
    std::size_t drawnUnnamed_ = 0;                // frames in unnamed_ with pictures of their own
    bool naming_ = false;                         // a thread is naming files
    bool stopping_ = false;
    std::optional<Failure> failure_;

    // Of the naming thread: the last file named, its content, and whether it is a plain file
    // of ours (a link to it needs no look first).
    std::string lastPath_, lastBytes_;
    bool lastIsOurFile_ = false;
};

}  // namespace qx2
