// Plays a script of inputs into the program at its input polls, on the virtual clock: the host
// of the headless front end, and of every test that drives the program as a user would. Besides
// the script's own commands, a program that embeds the player may put looks at the machine
// between them, hold the script until the screen shows something, and watch the machine at a
// fixed interval of machine time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/paced_input.h"
#include "frontends/headless/film_recorder.h"
#include "frontends/headless/script.h"
#include "platform/machine.h"

namespace qx2 {

// The program still waits for input when the script has run out, or a step held the script
// longer than any program would wait: the run cannot go on.
struct ScriptEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Script text that does not parse; what() lists every error with its line.
struct ScriptSyntaxError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class ScriptPlayer final : public Host {
  public:
    // `name` (the script's file) goes before the messages of failed writes.
    explicit ScriptPlayer(std::string name = {}) : name_(std::move(name)) {}

    void append(std::vector<ScriptCommand> commands);
    // Parses `script` and appends its commands; a ScriptSyntaxError when it does not parse.
    ScriptPlayer& play(std::string_view script);
    // The same, returning the errors instead (nothing is appended then).
    std::vector<ScriptError> tryToPlay(std::string_view script);
    // Runs `look` when the program next waits, after what came before it; gives no input.
    ScriptPlayer& then(std::function<void(Machine&)> look);
    // Gives input of the embedding program's own making when the program next waits (two
    // button changes in one instant, say), and lets the program take it.
    ScriptPlayer& give(std::function<void(Machine&)> input);
    // Holds the script until `ready` holds when the program waits.
    ScriptPlayer& until(std::function<bool(const Machine&)> ready, std::string what);
    // Calls `sample` at the first of the machine's entry points after each `interval` of machine
    // time from now, whatever the program is doing (a test that follows an animation).
    void watch(Machine& machine, Nanoseconds interval, std::function<void(Machine&)> sample);
    // Called at every one of the program's input polls, before the script moves on.
    std::function<void(Machine&)> onPoll;

    bool finished() const { return next_ == steps_.size() && !releaseAt_; }
    // Waits until the films' frames have their files. A frame that could not be written is
    // reported as a failed write is (the run stops with HostStop{2}).
    void finishFilms();

    void inputIdle(Machine& machine, bool quiet) override;
    void deadlineReached(Machine& machine) override;

  private:
    // A step of the embedding program's own: a look or a hold.
    struct Hook {
        std::function<void(Machine&)> look;
        bool lookGivesInput = false;
        std::function<bool(const Machine&)> ready;
        std::string what;
    };
    // A script's command, or a hook (kept aside: a script has thousands of steps, few hooks).
    struct Step {
        ScriptCommand command;
        std::unique_ptr<Hook> hook;
        bool isCommand() const { return !hook || (!hook->look && !hook->ready); }
    };
    void addHook(Hook hook);
    struct Watch {
        Nanoseconds interval;
        Nanoseconds next;
        std::function<void(Machine&)> sample;
        bool everyInterval;  // a film: one sample for every interval passed, late ones caught up
    };

    // Returns true when the command was an input for the program.
    bool run(Machine& machine, const ScriptCommand& command);
    void pauseAfterInput(Machine& machine);
    void releaseClick(Machine& machine);
    void scheduleDeadline(Machine& machine);
    void shoot(Machine& machine, const std::string& path, int line);
    void save(int line, const std::string& path, std::error_code result) const;
    // Reports a frame that could not be written, after waiting for the frames when `all`.
    void checkFilms(bool all);

    std::string name_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::size_t typed_ = 0;   // bytes of the current type command's text already typed
    unsigned heldPolls_ = 0;  // waits at which an `until` did not hold yet
    InputWaitTest waits_;
    std::optional<Nanoseconds> releaseAt_;  // a click's release still to come
    bool waiting_ = false;
    Nanoseconds waitEnd_ = 0;
    bool gaveAtDeadline_ = false;  // the end of a pause gave an input the program has not waited on
    Nanoseconds holdEnd_ = 0;      // when an `until` gives up
    std::uint8_t buttons_ = 0;
    std::vector<Watch> watches_;
    std::optional<std::size_t> recording_;  // the watch that films
    std::unique_ptr<FilmRecorder> films_;  // its end writes the frames still in the making
};

}  // namespace qx2
