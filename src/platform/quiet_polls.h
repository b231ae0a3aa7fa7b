// Whether the program is only waiting for input: it has asked for input twice in a row with
// nothing done in between. A loop that draws between its polls (an animation) never is. Hosts
// let time pass only for a waiting program.
#pragma once

namespace qx2 {

class QuietPolls {
  public:
    // The program did something besides polling.
    void activity() { active_ = true; }
    // The program asks for input; true when it is only waiting.
    bool poll() {
        polls_ = active_ ? 0 : polls_ + 1;
        active_ = false;
        return waiting();
    }
    bool waiting() const { return polls_ >= 2; }
    // Input was given that the program has yet to take: it is not waiting for any.
    void restart() { polls_ = 0; }

  private:
    bool active_ = false;
    int polls_ = 0;
};

}  // namespace qx2
