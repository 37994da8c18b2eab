# Nimbrel @VERSION@: the discovery script of a Configuration Manager
# configuration item (a script setting of data type String, run as SYSTEM).
# Compliance rule: the value equals BLOCKED; its remediation script is
# remediation.ps1.
#
# Prints the state and exits 0: BLOCKED, UNBLOCKED, OUTDATED (blocked with
# another list than the installed version's) or NOT INSTALLED. Where
# nimbrel-cli cannot tell the state, its reason is on standard error and the
# script exits 1, which Configuration Manager reports as a discovery failure.
$cli = $env:ProgramW6432, $env:ProgramFiles, ${env:ProgramFiles(x86)} | Where-Object { $_ } |
  ForEach-Object { "$_\Nimbrel\nimbrel-cli.exe" } | Where-Object { Test-Path $_ } | Select-Object -First 1
if (-not $cli) { 'NOT INSTALLED'; exit 0 }
$null = & $cli status
$state = @{ 0 = 'BLOCKED'; 3 = 'UNBLOCKED'; 4 = 'OUTDATED' }[$LASTEXITCODE]
if (-not $state) { exit 1 }
$state
exit 0
