// SPDX-License-Identifier: MIT
#pragma once
// Running the numbered steps of a procedure.
//
// Each step is a small operation; when it raises a run-time error the error is stamped
// with the step's line number and code location. UNSPOOL's failure handler may then pass
// the failure over: the step is abandoned where it failed, whatever it was to produce is
// not stored, and the procedure goes on with the next step. Only three steps are written
// to allow that (creating the output directory, opening an output file, deleting the
// listing file); every other failure leaves through the front end to the report.
//
// Running out of memory is a run-time error too: an allocation that fails inside a step
// (std::bad_alloc, or std::length_error for a size no allocation can meet) is error 7
// "Out of memory" at that step, reported like any other failure.
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/run_time_error.h"

namespace ti {

// Whether the failure handler is installed: UNSPOOL installs it right after its start
// lines; RETRACK has none, so every failure ends its run.
class FailureHandler {
 public:
  void install() { installed_ = true; }
  bool installed() const { return installed_; }

  // Error 75 "Path/File access error" raised by a tolerant step with line number 100
  // is passed over; everything else is given up to the report.
  bool passes_over(const RunTimeError& e) const {
    return installed_ && e.number() == err::path_file_access && e.line() == Line::output;
  }

 private:
  bool installed_ = false;
};

class Steps {
 public:
  Steps(const FailureHandler& handler, std::uint16_t procedure)
      : handler_(handler), procedure_(procedure) {}

  // Runs one step. A run-time error leaves it stamped with this step's place.
  template <class Body>
  decltype(auto) run(std::uint16_t step, Line line, Body&& body) {
    try {
      return std::forward<Body>(body)();
    } catch (RunTimeError& e) {
      e.locate(line, CodeLocation{procedure_, step});
      throw;
    } catch (const std::bad_alloc&) {
      throw out_of_memory(step, line);
    } catch (const std::length_error&) {
      throw out_of_memory(step, line);
    }
  }

  // Runs a step whose refused access the failure handler may pass over. Returns true
  // when the step completed, false when its failure was passed over.
  template <class Body>
  bool run_tolerant(std::uint16_t step, Line line, Body&& body) {
    return run_tolerant(step, line, std::forward<Body>(body), [](const RunTimeError&) {});
  }
  // The same, and passed_over is given the failure that was passed over.
  template <class Body, class PassedOver>
  bool run_tolerant(std::uint16_t step, Line line, Body&& body, PassedOver&& passed_over) {
    try {
      std::forward<Body>(body)();
      return true;
    } catch (RunTimeError& e) {
      e.locate(line, CodeLocation{procedure_, step});
      if (!handler_.passes_over(e)) throw;
      passed_over(static_cast<const RunTimeError&>(e));
      return false;
    } catch (const std::bad_alloc&) {
      throw out_of_memory(step, line);
    } catch (const std::length_error&) {
      throw out_of_memory(step, line);
    }
  }

 private:
  RunTimeError out_of_memory(std::uint16_t step, Line line) const {
    RunTimeError e(err::out_of_memory);
    e.locate(line, CodeLocation{procedure_, step});
    return e;
  }

  const FailureHandler& handler_;
  std::uint16_t procedure_;
};

// Procedure numbers, the first half of a report's code location.
namespace procedure {
inline constexpr std::uint16_t run_batch = 1;
inline constexpr std::uint16_t extract_image = 2;
inline constexpr std::uint16_t convert_track_image = 3;
inline constexpr std::uint16_t reverse_second_side = 4;
inline constexpr std::uint16_t end_of_run = 5;
inline constexpr std::uint16_t write_track_image = 6;
}  // namespace procedure

}  // namespace ti
