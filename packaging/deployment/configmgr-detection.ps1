# Nimbrel @VERSION@: the detection method of a Configuration Manager application
# ("Use a custom script to detect the presence of this deployment type").
#
# Installed, when nimbrel-cli of this version or a later one is installed and
# the hosts file is blocked with its list: prints that and exits 0. Not
# installed (no nimbrel-cli, an older one, or a hosts file unblocked or blocked
# with another list): prints nothing and exits 0. Where nimbrel-cli cannot tell
# the state, its reason is on standard error and the script exits 1, which
# Configuration Manager reports as unknown.
$cli = $env:ProgramW6432, $env:ProgramFiles, ${env:ProgramFiles(x86)} | Where-Object { $_ } |
  ForEach-Object { "$_\Nimbrel\nimbrel-cli.exe" } | Where-Object { Test-Path $_ } | Select-Object -First 1
if (-not $cli) { exit 0 }
$null = & $cli status
if ($LASTEXITCODE -eq 3 -or $LASTEXITCODE -eq 4) { exit 0 }
if ($LASTEXITCODE -ne 0) { exit 1 }
$version = (& $cli --version) -replace '^nimbrel-cli '
if ([version]$version -ge [version]'@VERSION@') { "Nimbrel $version, BLOCKED" }
exit 0
