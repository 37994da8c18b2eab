#pragma once
// nimbrel-cli's commands, each run on a command line already read and
// checked: each answers with the exit code and puts what it says in `output`.

#include "engine/pause.h"
#include "settings/choice_store.h"
#include "tools/cli/cli.h"
#include "tools/cli/command_line.h"

namespace cli {

// status: BLOCKED or UNBLOCKED, how a section differs from this version's
// list, and when an unblocked file's pause ends.
int RunStatus(const char* hostsPath, ChoiceStore& store, CliOutput& output);
// verify: what the system's resolver answers for two names of the section,
// against what the file says.
int RunVerify(const char* hostsPath, CliOutput& output);
// refresh: a block where the file is blocked with another list; nothing changes elsewhere.
int RunRefresh(const char* hostsPath, ChoiceStore& store, CliOutput& output);
// block and unblock: the toggle command, its message as output.
int RunBlockOrUnblock(const CommandLine& line, const char* hostsPath, ChoiceStore& store, CliOutput& output);

// list: the section's rows, or the built-in list alone, in the format asked for.
int RunList(const CommandLine& line, ChoiceStore& store, CliOutput& output);
// allow --list and deny --list: the names that count, one a line, a policy's marked.
int RunListChoices(ChoiceList list, ChoiceStore& store, CliOutput& output);
// allow and deny with names: a line for each name, then what became of the file.
int RunChangeChoices(const CommandLine& line, const char* hostsPath, ChoiceStore& store, CliOutput& output);

// pause: unblocks now, and arranges the block at the end.
int RunPause(const CommandLine& line, const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler,
             CliOutput& output);
// resume, by a person or (--after-pause) at a pause's end.
int RunResume(const CommandLine& line, const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler,
              CliOutput& output);
// A pause whose end has passed blocks again at the first run that looks at
// the file: on POSIX that is the only way it ends; on Windows it stands in
// for a task that could not run. A failure (no rights, for one) leaves it
// for the next run.
void EndPauseThatIsOver(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler);

}  // namespace cli
