#include "frontends/headless/film_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include "common/output_file.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

bool isPlainFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// A picture's file content, shared by the frames that show it: its filtered lines are set once
// before `filtered`, the rest before `ready`.
struct FilmRecorder::Encoding {
    FilmPixels pixels;
    FilmImageData image;  // image.zlib empty when it could not be made
    bool filtered = false;
    bool ready = false;
    std::condition_variable changed;
};

template <typename T>
std::shared_ptr<T> FilmRecorder::Spares<T>::take() {
    std::unique_ptr<T> item;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            item = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!item) item = std::make_unique<T>();
    return std::shared_ptr<T>(item.release(), [this](T* done) {
        std::lock_guard lock(mutex_);
        spare_.emplace_back(done);
    });
}

struct FilmRecorder::Frame {
    std::string path;
    int line = 0;
    // The display gave the frame it gave before: the picture is the frame before's.
    bool repeat = false;
    std::shared_ptr<DisplayFrame> display;  // until drawn
    DisplayChange change;                   // what may differ from the picture before
    std::shared_ptr<Frame> previous;        // the film's frame before with a picture of its own
    std::shared_ptr<Picture> picture;       // when drawn, until the next frame takes it
    bool drawn = false;
    std::shared_ptr<Encoding> encoding;
    bool encodingKnown = false;
    bool same = false;  // the picture is the one before's after all
    std::string bytes;  // the PNG of a picture of its own
    OutputFile file;    // the bytes in a new file that has no name yet, when fileReady
    bool fileReady = false;
    std::error_code error;
    bool made = false;
    std::condition_variable changed;  // drawn or encodingKnown
};

FilmRecorder::FilmRecorder(unsigned threads) : threadCount_(threads) {}

FilmRecorder::~FilmRecorder() {
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return unnamed_.empty() || failure_; });
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

unsigned FilmRecorder::defaultThreads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors <= 1 ? 0 : std::min(4u, processors - 1);
}

void FilmRecorder::startFilm() {
    lastDrawn_.reset();
    watch_.reset();
    filmStarted_ = false;
}

void FilmRecorder::add(Machine& machine, std::string path, int line) {
    const DisplayFrame& display = machine.display();
    auto frame = std::make_shared<Frame>();
    frame->path = std::move(path);
    frame->line = line;
    // While the machine gives the frame it decoded before, the picture is the same; else it
    // still may be (a blink phase that changes nothing on the screen), which the frame's
    // maker finds out.
    frame->repeat = filmStarted_ && machine.displayDecodes() == lastDecodes_;
    lastDecodes_ = machine.displayDecodes();
    if (!frame->repeat) {
        // A frame decoded afresh in which nothing can have changed shows the same picture.
        frame->change = watch_.update(display);
        frame->repeat = filmStarted_ && !frame->change.any();
    }
    filmStarted_ = true;
    if (!frame->repeat) {
        frame->display = displays_.take();
        *frame->display = display;
        frame->previous = std::exchange(lastDrawn_, frame);
    }

    std::unique_lock lock(mutex_);
    if (!frame->repeat) {
        // A bounded number in the making, each with its picture.
        const std::size_t limit = 2 * std::size_t{threadCount_} + 2;
        room_.wait(lock, [&] { return drawnUnnamed_ < limit || failure_; });
    }
    if (failure_) return;  // the films ended there
    unnamed_.push_back(frame);
    if (frame->repeat) {
        frame->made = true;
    } else {
        ++drawnUnnamed_;
        if (threadCount_ == 0) {
            lock.unlock();
            make(*frame);
            lock.lock();
            frame->made = true;
        } else {
            if (threads_.empty()) {
                for (unsigned i = 0; i < threadCount_; ++i)
                    threads_.emplace_back([this] { work(); });
            }
            toMake_.push_back(frame);
            work_.notify_one();
        }
    }
    nameReadyFrames(lock);
}

void FilmRecorder::wait() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return unnamed_.empty() || failure_; });
}

std::optional<FilmRecorder::Failure> FilmRecorder::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void FilmRecorder::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !toMake_.empty(); });
        if (toMake_.empty()) return;
        // Taken in frame order, so a frame's predecessors are all in the making or made.
        std::shared_ptr<Frame> frame = std::move(toMake_.front());
        toMake_.pop_front();
        lock.unlock();
        make(*frame);
        lock.lock();
        frame->made = true;
        nameReadyFrames(lock);
    }
}

void FilmRecorder::make(Frame& frame) {
    const std::shared_ptr<Frame> previous = std::move(frame.previous);
    std::shared_ptr<Encoding> encoding;
    std::unique_lock lock(mutex_, std::defer_lock);
    try {
        const std::shared_ptr<Picture> picture = pictures_.take();
        std::shared_ptr<Picture> last;  // the picture before
        bool tookLast = false;
        bool inPart =
            false;  // only the lines of frame.change were drawn, the rest taken from `last`
        if (previous && !frame.change.whole) {
            lock.lock();
            previous->changed.wait(lock, [&] { return previous->drawn; });
            // Nothing but this frame looks at the picture before.
            last = std::move(previous->picture);
            tookLast = true;
            lock.unlock();
            inPart = last && last->width == frame.display->width &&
                     last->height == frame.display->height;
        }
        if (inPart) {
            *picture = *last;
            for (const LineBand& band : frame.change.bands) {
                scanOutLines(*frame.display, band.first, band.count, *picture);
            }
        } else {
            scanOut(*frame.display, *picture);
        }
        frame.display.reset();
        lock.lock();
        frame.picture = picture;
        frame.drawn = true;
        frame.changed.notify_all();
        std::shared_ptr<Encoding> before;
        bool same = false;
        if (previous) {
            if (!tookLast) {
                previous->changed.wait(lock, [&] { return previous->drawn; });
                last = std::move(previous->picture);
            }
            lock.unlock();
            if (inPart) {
                // A line may have been drawn again just as it was.
                same = true;
                const auto width = static_cast<std::size_t>(picture->width);
                for (const LineBand& band : frame.change.bands) {
                    const auto first =
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(band.first) * width);
                    const auto count =
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(band.count) * width);
                    same = same && std::equal(picture->pixels.begin() + first,
                                              picture->pixels.begin() + first + count,
                                              last->pixels.begin() + first);
                }
            } else {
                same = last && last->width == picture->width && last->height == picture->height &&
                       last->pixels == picture->pixels;
            }
            lock.lock();
            previous->changed.wait(lock, [&] { return previous->encodingKnown; });
            before = previous->encoding;
        }
        if (same) {
            frame.same = true;
            frame.encoding = before;
            frame.encodingKnown = true;
            frame.changed.notify_all();
            return;
        }
        encoding = encodings_.take();
        encoding->filtered = encoding->ready = false;
        frame.encoding = encoding;
        frame.encodingKnown = true;
        frame.changed.notify_all();
        lock.unlock();

        filmPixelsOf(*picture, encoding->pixels);
        filterFilmImage(encoding->pixels, encoding->image);
        lock.lock();
        encoding->filtered = true;
        encoding->changed.notify_all();
        // The bands as in the picture before are compressed as they were there: the others
        // are compressed while that one may still be compressing its own.
        if (before) before->changed.wait(lock, [&] { return before->filtered; });
        lock.unlock();
        const FilmImageData* beforeImage = before ? &before->image : nullptr;
        bool compressed = deflateNewBands(encoding->image, beforeImage);
        if (compressed && before) {
            lock.lock();
            before->changed.wait(lock, [&] { return before->ready; });
            lock.unlock();
        }
        compressed = compressed && finishFilmImage(encoding->image, beforeImage);
        if (!compressed) encoding->image.zlib.clear();
        lock.lock();
        encoding->ready = true;
        encoding->changed.notify_all();
        const bool failed = failure_.has_value();
        lock.unlock();

        if (!compressed) {
            frame.error = std::make_error_code(std::errc::not_enough_memory);
            return;
        }
        frame.bytes = filmPng(encoding->pixels, encoding->image.zlib);
        // Where nothing stands at the name, the bytes go into a new file now, which takes the
        // name in its turn (so no frame is ever seen half-written under its name); anything
        // else there is left to the naming.
        if (!failed && !frame.file.open(frame.path, {.newNameOnly = true}) &&
            !frame.file.write(frame.bytes.data(), frame.bytes.size()) && !frame.file.sync()) {
            // On the disk here, side by side with the other frames, rather than when it takes
            // its name.
            frame.fileReady = true;
        } else {
            frame.file = OutputFile();
        }
    } catch (const std::bad_alloc&) {
        // The frames after this one must not wait for it forever.
        if (!lock.owns_lock()) lock.lock();
        frame.error = std::make_error_code(std::errc::not_enough_memory);
        frame.drawn = frame.encodingKnown = true;
        frame.changed.notify_all();
        if (frame.encoding) {
            frame.encoding->image.zlib.clear();
            frame.encoding->filtered = frame.encoding->ready = true;
            frame.encoding->changed.notify_all();
        }
    }
}

void FilmRecorder::nameReadyFrames(std::unique_lock<std::mutex>& lock) {
    if (naming_) return;  // that thread names this one's frames too
    naming_ = true;
    while (!failure_ && !unnamed_.empty() && unnamed_.front()->made) {
        std::shared_ptr<Frame> frame = std::move(unnamed_.front());
        unnamed_.pop_front();
        lock.unlock();
        const std::error_code error = name(*frame);
        lock.lock();
        if (!frame->repeat) --drawnUnnamed_;
        if (error) {
            // The films end at this frame: the ones after it are dropped, with any new files
            // of theirs, which have no names.
            failure_ = Failure{frame->line, frame->path, error};
            unnamed_.clear();
            toMake_.clear();
            drawnUnnamed_ = 0;
        }
        room_.notify_all();
    }
    naming_ = false;
}

std::error_code FilmRecorder::name(Frame& frame) {
    if (frame.error) return frame.error;
    if (frame.repeat || frame.same) {
        // The file before again: a hard link to it where it is a plain file, nothing stands
        // at the name and the file system has links; else its bytes, as any output (an old
        // file keeps its mode, a link is written through).
        if ((lastIsOurFile_ || isPlainFile(lastPath_)) &&
            ::link(lastPath_.c_str(), frame.path.c_str()) == 0) {
            lastIsOurFile_ = true;
            lastPath_ = frame.path;
            return {};
        }
        lastIsOurFile_ = false;
        lastPath_ = frame.path;
        return writeOutputFile(lastPath_, lastBytes_);
    }
    std::error_code error = std::make_error_code(std::errc::file_exists);
    if (frame.fileReady) error = frame.file.finish();
    lastIsOurFile_ = !error;
    // Something stood at the name, or came to: written as any output.
    if (error) error = writeOutputFile(frame.path, frame.bytes);
    lastPath_ = frame.path;
    lastBytes_ = std::move(frame.bytes);
    return error;
}

}  // namespace qx2
