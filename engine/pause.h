// A pause of the block: the hosts file unblocked now and blocked again when
// the pause ends, unless a person blocks or unblocks in the meantime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/scoped_replacement.h"
#include "reasons/reason.h"
#include "settings/choice_store.h"

// The longest pause there may be.
constexpr std::int64_t kLongestPauseSeconds = 24 * 60 * 60;

// A pause's length as typed: minutes ("15m", "90m") or hours ("1h", "4h"),
// from one minute to 24 hours. False for anything else.
bool ParsePauseDuration(std::string_view typed, std::int64_t& seconds);

// The time now, in seconds since 1970 (UTC); tests set it through a ScopedClock.
std::int64_t NowSeconds();
using ClockFunction = std::int64_t (*)();
class ScopedClock : public platform::ScopedReplacement<ClockFunction> {
 public:
  explicit ScopedClock(ClockFunction clock);
};

// `seconds` in this computer's local time, as people read it: "15:30 on 2026-12-18".
std::string LocalTimeText(std::int64_t seconds);

// Where a pause's end is arranged. On Windows a one-time task of the Task
// Scheduler runs `nimbrel-cli resume --after-pause END` then; on POSIX
// nothing is arranged, and the first run of nimbrel-cli after the end blocks
// again.
class PauseScheduler {
 public:
  // Arranges the end of `pause`, replacing what an earlier pause arranged.
  virtual bool Schedule(const PendingPause& pause, Reason& reason) = 0;
  // Takes back what Schedule arranged, if anything is left of it.
  virtual void Cancel() = 0;

 protected:
  ~PauseScheduler() = default;
};

// The definition of the task that ends `pause`, in the Task Scheduler's XML:
// one time trigger at the pause's end (UTC) that may start late, when the
// computer was asleep or off then, and expires a week later; the task runs
// `program` as SYSTEM with `resume --after-pause END`, at most for 10
// minutes, and is deleted once its trigger expired (the run itself deletes it
// before).
std::string PauseTaskXml(const PendingPause& pause, const std::string& program);

#ifdef _WIN32
// The Task Scheduler's task, registered through its COM interface
// (ITaskService) under kPauseTaskName. Register and Delete are the calls into
// the Task Scheduler, which tests replace: Wine's cannot register tasks.
class TaskSchedulerPauses : public PauseScheduler {
 public:
  virtual ~TaskSchedulerPauses() = default;
  bool Schedule(const PendingPause& pause, Reason& reason) override;
  void Cancel() override;

 protected:
  virtual bool Register(const std::string& xml, Reason& reason);
  virtual void Delete();
};
// Where the task is, in the Task Scheduler's root folder.
constexpr char kPauseTaskName[] = "Nimbrel end of pause";
#else
// Nothing to arrange: the first run after the end blocks again.
class NextRunEndsPauses final : public PauseScheduler {
 public:
  bool Schedule(const PendingPause&, Reason&) override { return true; }
  void Cancel() override {}
};
#endif
