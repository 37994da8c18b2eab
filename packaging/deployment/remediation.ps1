# Nimbrel @VERSION@: the remediation script of a Configuration Manager
# configuration item and of an Intune remediation, run as SYSTEM. Blocks with
# the installed version's list: an unblocked hosts file is blocked, an outdated
# section replaced. Prints nimbrel-cli's message; exits 0 when the hosts file
# is blocked, 1 with the reason when it is not or Nimbrel is not installed.
# To renew outdated sections without blocking where users unblocked, change
# block to refresh (and the compliance rule to "Not equal to OUTDATED").
$cli = $env:ProgramW6432, $env:ProgramFiles, ${env:ProgramFiles(x86)} | Where-Object { $_ } |
  ForEach-Object { "$_\Nimbrel\nimbrel-cli.exe" } | Where-Object { Test-Path $_ } | Select-Object -First 1
if (-not $cli) { [Console]::Error.WriteLine('Nimbrel is not installed.'); exit 1 }
& $cli block
exit $LASTEXITCODE
