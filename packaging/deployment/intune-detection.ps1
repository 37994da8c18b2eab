# Nimbrel @VERSION@: the detection script of an Intune remediation (run as
# SYSTEM; "Run script in 64-bit PowerShell" either way). Its remediation script
# is remediation.ps1.
#
# Exits 0, compliant, where the hosts file is blocked with the installed
# version's list (BLOCKED); exits 1, which runs the remediation, for every
# other state: UNBLOCKED, OUTDATED (blocked with another list), NOT INSTALLED,
# and a hosts file whose state nimbrel-cli cannot tell (its reason on standard
# error). The state it prints is what Intune shows as the detection output.
$cli = $env:ProgramW6432, $env:ProgramFiles, ${env:ProgramFiles(x86)} | Where-Object { $_ } |
  ForEach-Object { "$_\Nimbrel\nimbrel-cli.exe" } | Where-Object { Test-Path $_ } | Select-Object -First 1
if (-not $cli) { 'NOT INSTALLED'; exit 1 }
$null = & $cli status
$state = @{ 0 = 'BLOCKED'; 3 = 'UNBLOCKED'; 4 = 'OUTDATED' }[$LASTEXITCODE]
if ($state) { $state }
if ($state -eq 'BLOCKED') { exit 0 }
exit 1
