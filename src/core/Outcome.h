#pragma once
// What a step the user started came to, for a caller that shows it either way: the text for the
// box or the log, and whether the step failed. It is for outcomes the caller must branch on (a
// declined prompt, a wrong password, a console that would not open); a fault inside the program
// is an exception, never an Outcome.
#include <string>
#include <utility>

namespace corvane {

struct Outcome {
  bool failed = true;  // declined, refused or failed: nothing was done
  std::string text;    // what to tell the user; empty only for a success with nothing to say

  static Outcome Done(std::string text = {}) { return {false, std::move(text)}; }
  static Outcome Failed(std::string text) { return {true, std::move(text)}; }
};

}  // namespace corvane
