@echo off
rem Nimbrel @VERSION@: a Group Policy computer start-up script (Computer
rem Configuration, Policies, Windows Settings, Scripts, Startup), which runs as
rem SYSTEM at every start. Blocks with the installed version's list: an
rem unblocked hosts file is blocked, an outdated section replaced. Exits with
rem nimbrel-cli's exit code, or 1 when Nimbrel is not installed. To renew
rem outdated sections without blocking where users unblocked, change block to
rem refresh.
setlocal
set "cli=%ProgramW6432%\Nimbrel\nimbrel-cli.exe"
if not exist "%cli%" set "cli=%ProgramFiles%\Nimbrel\nimbrel-cli.exe"
if not exist "%cli%" set "cli=%ProgramFiles(x86)%\Nimbrel\nimbrel-cli.exe"
if not exist "%cli%" (
  echo Nimbrel is not installed. 1>&2
  exit /b 1
)
"%cli%" block
exit /b %errorlevel%
