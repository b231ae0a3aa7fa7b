// Films written on worker threads: the same files and links as written one frame after the
// other, and a frame that cannot be written ends the film there with nothing after it.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "frontends/common/run_program.h"
#include "frontends/headless/film_recorder.h"
#include "frontends/headless/script_player.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/scanout.h"
#include "support/personality.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

constexpr Nanoseconds kMs = 1'000'000;

class FilmRecorderTest : public ::testing::Test {
  protected:
    FilmRecorderTest()
        : dir_(fs::temp_directory_path() /
               ("qx2-film-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~FilmRecorderTest() override { fs::remove_all(dir_); }

    // Runs the program through `script`, handing each frame every 14 ms of it to `sample`
    // from the first wait on; `films` more start (numbered from 0 again) at those times.
    void film(const std::string& script,
              const std::function<void(Machine&, const std::string&)>& sample,
              const std::function<void()>& newFilm, std::vector<Nanoseconds> films = {}) {
        Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
        ScriptPlayer host;
        int frame = 0;
        host.play("wait 10ms").then([&](Machine& started) {
            newFilm();
            host.watch(started, 14 * kMs, [&](Machine& m) {
                if (!films.empty() && m.now() >= films.front()) {
                    films.erase(films.begin());
                    newFilm();
                    frame = 0;
                }
                char name[16];
                std::snprintf(name, sizeof name, "f%04d.png", frame++);
                sample(m, name);
            });
        });
        host.play(script);
        try {
            runProgram(machine, host, {}, /*echoScreen=*/false);
        } catch (const ScriptEnded&) {
        } catch (const HostStop&) {
        }
    }

    // The picture in the PNG at `path`, as scanOut gives it.
    static std::vector<std::uint32_t> pixelsOf(const fs::path& path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint32_t> pixels;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            ADD_FAILURE() << path << ": " << image.message;
            return pixels;
        }
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << path;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            pixels.push_back(
                static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
        }
        return pixels;
    }

    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream s;
        s << file.rdbuf();
        return s.str();
    }

    // Each file's content, and for each file the first name (in order) that is the same file.
    struct Listing {
        std::map<std::string, std::string> bytes;
        std::map<std::string, std::string> sameFileAs;
        bool operator==(const Listing&) const = default;
    };
    static Listing list(const fs::path& dir) {
        Listing listing;
        std::map<std::pair<dev_t, ino_t>, std::string> first;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            struct stat info {};
            EXPECT_EQ(::lstat((dir / name).c_str(), &info), 0) << name;
            listing.bytes[name] = S_ISDIR(info.st_mode) ? "(a directory)" : read(dir / name);
            listing.sameFileAs[name] =
                first.try_emplace({info.st_dev, info.st_ino}, name).first->second;
        }
        return listing;
    }

    fs::path dir_;
};

// Menus with their marquee, a pull-down, an article opening and paging (slides of every line),
// leaving it: frames of each kind, many alike, many not. The second film starts over the first's
// names, so frames replace files that stand there.
TEST_F(FilmRecorderTest, ThreadsWriteTheSameFilesAsOneAtATime) {
    const fs::path alone = dir_ / "alone", threaded = dir_ / "threaded";
    std::map<std::string, std::size_t> shown;  // what the monitor showed for each name, last
    std::uint64_t decodes = ~std::uint64_t{0};
    std::size_t lastShown = 0;
    const auto pictureBytes = [](const Picture& picture) {
        return std::string(reinterpret_cast<const char*>(picture.pixels.data()),
                           picture.pixels.size() * sizeof picture.pixels[0]);
    };
    fs::create_directories(alone);
    fs::create_directories(threaded);
    {
        FilmRecorder oneAtATime(0), fourAtATime(4);
        film(
            "key Alt+A\nwait 1s\nkey Enter\nwait 2s\nkey PgDn\nwait 1s\nkey Esc\nwait 1s\nkey "
            "Alt+E\n",
            [&](Machine& m, const std::string& name) {
                const DisplayFrame& display = m.display();
                if (m.displayDecodes() != decodes) {
                    decodes = m.displayDecodes();
                    lastShown = std::hash<std::string_view>()(pictureBytes(scanOut(display)));
                }
                shown[name] = lastShown;
                oneAtATime.add(m, (alone / name).string(), 1);
                fourAtATime.add(m, (threaded / name).string(), 1);
            },
            [&] {
                oneAtATime.startFilm();
                fourAtATime.startFilm();
            },
            {4'500 * kMs});
        fourAtATime.wait();
        EXPECT_FALSE(oneAtATime.failure());
        EXPECT_FALSE(fourAtATime.failure());
    }
    const Listing expected = list(alone);
    ASSERT_GT(expected.bytes.size(), 300u);
    std::size_t files = 0;
    for (const auto& [name, first] : expected.sameFileAs) files += name == first;
    EXPECT_GT(files, 50u) << "too few frames differ to tell anything";
    EXPECT_LT(files, expected.bytes.size()) << "no frame was a link to the one before";
    EXPECT_TRUE(list(threaded) == expected);
    // Each frame shows what the monitor showed (decoding each different file once).
    std::map<std::string, std::size_t> decoded;  // from a file's bytes
    for (const auto& [name, picture] : shown) {
        const auto [at, added] = decoded.try_emplace(expected.bytes.at(name), 0);
        if (added) {
            Picture file;
            file.pixels = pixelsOf(alone / name);
            at->second = std::hash<std::string_view>()(pictureBytes(file));
        }
        EXPECT_EQ(at->second, picture) << name;
    }
}

// The first frame that cannot be written is the failure, and no frame after it gets a name,
// whether it stood in the making or not; nor does anything else stay behind.
TEST_F(FilmRecorderTest, FramesAfterOneThatCannotBeWrittenGetNoName) {
    for (const unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        fs::create_directory(dir_ / "f0020.png");
        std::optional<FilmRecorder::Failure> failure;
        {
            FilmRecorder films(threads);
            film(
                "key Alt+A\nwait 1s\nkey Enter\nwait 1s\nkey Esc\nwait 1s\nkey Alt+E\n",
                [&](Machine& m, const std::string& name) {
                    films.add(m, (dir_ / name).string(), 7);
                },
                [&] { films.startFilm(); });
            films.wait();
            failure = films.failure();
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->line, 7);
        EXPECT_EQ(failure->path, (dir_ / "f0020.png").string());
        EXPECT_EQ(failure->error, std::make_error_code(std::errc::is_a_directory));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), 21u);
        for (int i = 0; i <= 20; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%04d.png", i);
            EXPECT_EQ(names[static_cast<std::size_t>(i)], name);
        }
        EXPECT_TRUE(fs::is_directory(dir_ / "f0020.png"));
    }
}

}  // namespace
}  // namespace qx2
