#pragma once
// Every call from the library into an app's code goes through here: it enters the app's
// call gate, so that deactivation can close the gate and wait for the calls in progress,
// and it contains what the app throws: one log line, and the host goes on (the next
// listener still runs).
#include <exception>
#include <utility>

#include "platform/callgate.h"

namespace YV_1_1 {

// Logs "<who> threw: <text>" (text null: an exception of no standard type) at the
// framework's info level, source "appcall".
void logAppThrew(const wchar_t* who, const char* text) noexcept;

// Runs `call` and contains any exception it throws (logged with `who`). True when it
// returned normally. For callers that already hold a pass of the app's gate.
template <class Call>
bool containAppCall(const wchar_t* who, Call&& call) noexcept {
  try {
    std::forward<Call>(call)();
    return true;
  } catch (const std::exception& e) {
    logAppThrew(who, e.what());
  } catch (...) {
    logAppThrew(who, nullptr);
  }
  return false;
}

// Enters `gate` (null: the code belongs to no app gate) for the length of the call and
// runs it contained. False when the gate is closed (nothing ran) or the call threw.
template <class Call>
bool callApp(yvplatform::CallGate* gate, const wchar_t* who, Call&& call) {
  yvplatform::CallGate::Pass pass;
  if (gate != nullptr && !(pass = gate->enter())) return false;
  return containAppCall(who, std::forward<Call>(call));
}

}  // namespace YV_1_1
