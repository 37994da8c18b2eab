/*
 * Turns a typed pause length into seconds, reads the clock, words times for people and builds the
 * task definition that ends a pause. Times are kept as whole seconds since 1970 and broken down
 * into a date and time only when text is made, in local time for people and in UTC for the task.
 * The text builders share one conversion helper and return an empty string when it or the
 * formatting fails.
 */
#include "engine/pause.h"

#include <ctime>

namespace {

std::int64_t SystemNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// NowSeconds reads the time through this pointer, so replacing it through a ScopedClock changes
// what its callers see.
ClockFunction g_clock = &SystemNow;

// `seconds` broken down, in UTC or in local time.
bool BrokenDown(std::int64_t seconds, bool local, std::tm& parts) {
  const std::time_t time = static_cast<std::time_t>(seconds);
#ifdef _WIN32
  // The two platforms take the arguments in opposite order and report success differently: zero
  // here, a non-null pointer from the POSIX calls.
  return (local ? localtime_s(&parts, &time) : gmtime_s(&parts, &time)) == 0;
#else
  return (local ? localtime_r(&time, &parts) : gmtime_r(&time, &parts)) != nullptr;
#endif
}

// `text` with the characters XML gives a meaning escaped.
std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  // One pass over the input, so the ampersand of an escape just added is not escaped again. Quotes
  // stay as they are, which is enough for element text but not for an attribute value.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The Task Scheduler's form of a time, with its offset from UTC.
std::string TaskTime(std::int64_t seconds) {
  std::tm parts{};
  char text[64] = "";
  // The offset is literal text, so it is right only because the time is broken down in UTC.
  if (!BrokenDown(seconds, false, parts) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &parts)) {
    return "";
  }
  return text;
}

}  // namespace

bool ParsePauseDuration(std::string_view typed, std::int64_t& seconds) {
  // At least one digit and the unit, at most four digits: "1440m" still fits, and the count stays
  // at or below 9999, so the multiplication cannot overflow.
  if (typed.size() < 2 || typed.size() > 5) return false;
  const char unit = typed.back();
  if (unit != 'm' && unit != 'h' && unit != 'M' && unit != 'H') return false;
  std::int64_t count = 0;
  for (const char c : typed.substr(0, typed.size() - 1)) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  seconds = count * (unit == 'm' || unit == 'M' ? 60 : 60 * 60);
  // The range is checked after conversion, so "0m" and "25h" (90000 seconds) are refused, though
  // `seconds` has been set by then.
  return seconds >= 60 && seconds <= kLongestPauseSeconds;
}

std::int64_t NowSeconds() { return g_clock(); }

ScopedClock::ScopedClock(ClockFunction clock) : ScopedReplacement(g_clock, clock) {}

std::string LocalTimeText(std::int64_t seconds) {
  std::tm parts{};
  char text[64] = "";
  if (!BrokenDown(seconds, true, parts) || !std::strftime(text, sizeof text, "%H:%M on %Y-%m-%d", &parts)) return "";
  return text;
}

std::string PauseTaskXml(const PendingPause& pause, const std::string& program) {
  // The end boundary gives the trigger an expiry, which DeleteExpiredTaskAfter relies on. The end
  // time also goes into the arguments as plain seconds, the form in which ResumeBlock compares it
  // with the stored pause.
  constexpr std::int64_t kWeek = 7 * 24 * 60 * 60;
  return "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
         "  <RegistrationInfo>\n"
         "    <Description>Blocks ads again at the end of a pause of Nimbrel, unless they were blocked or "
         "unblocked since.</Description>\n"
         "  </RegistrationInfo>\n"
         "  <Triggers>\n"
         "    <TimeTrigger>\n"
         "      <StartBoundary>" +
         TaskTime(pause.endsAt) +
         "</StartBoundary>\n"
         "      <EndBoundary>" +
         TaskTime(pause.endsAt + kWeek) +
         "</EndBoundary>\n"
         "      <Enabled>true</Enabled>\n"
         "    </TimeTrigger>\n"
         "  </Triggers>\n"
         "  <Principals>\n"
         "    <Principal id=\"System\">\n"
         "      <UserId>S-1-5-18</UserId>\n"
         "      <RunLevel>HighestAvailable</RunLevel>\n"
         "    </Principal>\n"
         "  </Principals>\n"
         "  <Settings>\n"
         "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
         "    <StartWhenAvailable>true</StartWhenAvailable>\n"
         "    <ExecutionTimeLimit>PT10M</ExecutionTimeLimit>\n"
         "    <DeleteExpiredTaskAfter>PT0S</DeleteExpiredTaskAfter>\n"
         "    <Enabled>true</Enabled>\n"
         "  </Settings>\n"
         "  <Actions Context=\"System\">\n"
         "    <Exec>\n"
         "      <Command>" +
         XmlEscaped(program) +
         "</Command>\n"
         "      <Arguments>resume --after-pause " +
         std::to_string(pause.endsAt) +
         "</Arguments>\n"
         "    </Exec>\n"
         "  </Actions>\n"
         "</Task>\n";
}
