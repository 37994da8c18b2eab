# run-tests.ps1 -Programs DIR
# Runs on real Windows what the Linux job cross-built and collect.sh gathered:
#  - every x86_64 test program, judged by its exit code;
#  - scripts/check-pe.py on the shipping programs of both builds;
#  - nimbrel-cli --hosts round trips on a scratch file, for both builds;
#  - Nimbrel.exe of both builds: started elevated it shows its window and
#    closes; started without the rights it is refused (requireAdministrator);
#  - on an elevated runner, the MSIs and the deployment scripts: the x86 and
#    x64 packages installed one after the other, each replacing the other and
#    keeping the block, and each deployment script run by Windows PowerShell
#    in each state of the system hosts file, which is put back at the end.
# Prints one line per check and exits 1 when any failed.
param([Parameter(Mandatory = $true)] [string] $Programs)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
$repo = (Resolve-Path (Join-Path $PSScriptRoot '..\..')).Path
$Programs = (Resolve-Path $Programs).Path
$script:passed = 0
$script:failed = 0

function Check([bool] $Condition, [string] $What, [string] $Detail = '') {
  if ($Condition) {
    Write-Output "ok: $What"
    $script:passed++
  } else {
    Write-Output "FAIL: $What"
    if ($Detail) { Write-Output $Detail }
    $script:failed++
  }
}

# Runs a program to its end, at most $TimeoutSeconds, with its output captured.
# Code is $null when it had to be ended.
function Invoke-Program([string] $Path, [string[]] $Arguments = @(), [int] $TimeoutSeconds = 600) {
  $info = [System.Diagnostics.ProcessStartInfo]::new($Path)
  foreach ($argument in $Arguments) { $info.ArgumentList.Add($argument) }
  $info.WorkingDirectory = Split-Path -Parent $Path
  $info.UseShellExecute = $false
  $info.RedirectStandardOutput = $true
  $info.RedirectStandardError = $true
  $process = [System.Diagnostics.Process]::Start($info)
  try {
    $out = $process.StandardOutput.ReadToEndAsync()
    $err = $process.StandardError.ReadToEndAsync()
    $code = $null
    if ($process.WaitForExit($TimeoutSeconds * 1000)) {
      $process.WaitForExit()  # and the end of its output
      $code = $process.ExitCode
    } else {
      $process.Kill($true)
      $process.WaitForExit()
    }
    [pscustomobject]@{ Code = $code; Out = $out.Result; Err = $err.Result }
  } finally {
    $process.Dispose()
  }
}

function Describe($Result) { "exit code $($Result.Code)`nstdout: $($Result.Out)`nstderr: $($Result.Err)" }

$architectures = @(
  [pscustomobject]@{ Folder = 'x86'; Machine = 'i386' },
  [pscustomobject]@{ Folder = 'x64'; Machine = 'x86_64' }
)

Write-Output '== test programs (x86_64)'
$tests = @(Get-ChildItem -Path (Join-Path $Programs 'tests') -Recurse -Filter '*_test.exe' | Sort-Object FullName)
Check ($tests.Count -gt 0) "the artefact holds test programs"
foreach ($test in $tests) {
  $result = Invoke-Program $test.FullName @('--gtest_brief=1')
  Check ($result.Code -eq 0) $test.FullName.Substring($Programs.Length + 1) (Describe $result)
}

Write-Output '== check-pe.py'
$python = (Get-Command python).Source
$checkPe = Join-Path $repo 'scripts\check-pe.py'
$version = [regex]::Match((Get-Content -Raw (Join-Path $repo 'CMakeLists.txt')), 'project\(Nimbrel VERSION ([0-9.]+)').Groups[1].Value
Check ($version -ne '') "the project's version ($version) read from CMakeLists.txt"
$peChecks = @()
foreach ($arch in $architectures) {
  $peChecks += [pscustomobject]@{ Path = "$($arch.Folder)\Nimbrel.exe"; Machine = $arch.Machine; Console = $false }
  $peChecks += [pscustomobject]@{ Path = "$($arch.Folder)\nimbrel-cli.exe"; Machine = $arch.Machine; Console = $true }
}
foreach ($resources in @(Get-ChildItem -Path (Join-Path $Programs 'tests') -Recurse -Filter 'app_resources_test.exe')) {
  $peChecks += [pscustomobject]@{ Path = $resources.FullName.Substring($Programs.Length + 1); Machine = 'x86_64'; Console = $false }
}
foreach ($pe in $peChecks) {
  $arguments = @($checkPe, '--machine', $pe.Machine, '--version', $version)
  if ($pe.Console) { $arguments += '--console' }
  $result = Invoke-Program $python ($arguments + @(Join-Path $Programs $pe.Path)) 60
  Check ($result.Code -eq 0) "check-pe.py $($pe.Path)" (Describe $result)
}

Write-Output '== nimbrel-cli --hosts round trips'
$ascii = [System.Text.Encoding]::ASCII
$original = $ascii.GetBytes("127.0.0.1 localhost`r`n# the user's own line`r`n")
$unblocked = $ascii.GetBytes("127.0.0.1 localhost`r`n# the user's own line`r`n`r`n")  # the block's empty line stays
$startMarker = '#        Nimbrel Start        #'
function Count-Of([string] $Text, [string] $Part) { ([regex]::Matches($Text, [regex]::Escape($Part))).Count }
function Same-Bytes([byte[]] $A, [byte[]] $B) { [System.Convert]::ToBase64String($A) -eq [System.Convert]::ToBase64String($B) }

foreach ($arch in $architectures) {
  $cli = Join-Path $Programs "$($arch.Folder)\nimbrel-cli.exe"
  $folder = Join-Path ([System.IO.Path]::GetTempPath()) "nimbrel-cli-$($arch.Folder)"
  if (Test-Path $folder) { Remove-Item -Recurse -Force $folder }
  New-Item -ItemType Directory -Path $folder | Out-Null
  $hosts = Join-Path $folder 'hosts'
  $name = "nimbrel-cli ($($arch.Folder))"

  $result = Invoke-Program $cli @('--hosts', (Join-Path $folder 'missing'), 'status') 60
  Check ($result.Code -eq 3 -and $result.Out.StartsWith('UNBLOCKED')) "$name status of a missing file: UNBLOCKED, 3" (Describe $result)

  [System.IO.File]::WriteAllBytes($hosts, $original)
  $result = Invoke-Program $cli @('--hosts', $hosts, 'status') 60
  Check ($result.Code -eq 3 -and $result.Out.StartsWith('UNBLOCKED')) "$name status: UNBLOCKED, 3" (Describe $result)

  $result = Invoke-Program $cli @('--hosts', $hosts, 'block') 60
  $bytes = [System.IO.File]::ReadAllBytes($hosts)
  $text = $ascii.GetString($bytes)
  Check ($result.Code -eq 0) "$name block: 0" (Describe $result)
  Check ($text.StartsWith($ascii.GetString($original)) -and (Count-Of $text $startMarker) -eq 1) `
    "$name block: the user's lines first, then one block section" $text
  Check (-not [regex]::IsMatch($text, '(?<!\r)\n')) "$name block: every line ends in CR LF"

  $result = Invoke-Program $cli @('--hosts', $hosts, 'status') 60
  Check ($result.Code -eq 0 -and $result.Out.StartsWith('BLOCKED')) "$name status: BLOCKED, 0" (Describe $result)

  $result = Invoke-Program $cli @('--hosts', $hosts, 'block') 60
  $text = $ascii.GetString([System.IO.File]::ReadAllBytes($hosts))
  Check ($result.Code -eq 0 -and (Count-Of $text $startMarker) -eq 1) "$name block again: 0, still one section" (Describe $result)

  $result = Invoke-Program $cli @('--hosts', $hosts, 'unblock') 60
  Check ($result.Code -eq 0 -and (Same-Bytes ([System.IO.File]::ReadAllBytes($hosts)) $unblocked)) `
    "$name unblock: 0, the user's lines as they were" (Describe $result)

  # Windows refuses to write a read-only file even for an administrator.
  Set-ItemProperty -Path $hosts -Name IsReadOnly -Value $true
  $result = Invoke-Program $cli @('--hosts', $hosts, 'block') 60
  Check ($result.Code -eq 1 -and $result.Err.Trim() -ne '' -and (Same-Bytes ([System.IO.File]::ReadAllBytes($hosts)) $unblocked)) `
    "$name block of a read-only file: 1, a reason on stderr, the file unchanged" (Describe $result)
  Set-ItemProperty -Path $hosts -Name IsReadOnly -Value $false

  $left = @(Get-ChildItem -Force -Path $folder | Where-Object Name -ne 'hosts')
  Check ($left.Count -eq 0) "$name left no other file in the folder" (($left | ForEach-Object Name) -join ', ')
  Remove-Item -Recurse -Force $folder
}

Write-Output '== Nimbrel.exe'
$identity = [System.Security.Principal.WindowsPrincipal][System.Security.Principal.WindowsIdentity]::GetCurrent()
$elevated = $identity.IsInRole([System.Security.Principal.WindowsBuiltInRole]::Administrator)
Write-Output "this runner is $(if ($elevated) { '' } else { 'not ' })elevated"
foreach ($arch in $architectures) {
  $exe = Join-Path $Programs "$($arch.Folder)\Nimbrel.exe"
  $name = "Nimbrel.exe ($($arch.Folder))"
  $info = [System.Diagnostics.ProcessStartInfo]::new($exe)
  $info.UseShellExecute = $false
  if (-not $elevated) {
    # Without the consent prompt, Windows refuses a requireAdministrator
    # program to a process without the rights: ERROR_ELEVATION_REQUIRED.
    $refusal = 0
    try {
      ([System.Diagnostics.Process]::Start($info)).Kill()
    } catch {
      $exception = $_.Exception
      while ($exception -and $exception -isnot [System.ComponentModel.Win32Exception]) { $exception = $exception.InnerException }
      if ($exception) { $refusal = $exception.NativeErrorCode }
    }
    Check ($refusal -eq 740) "$name is refused without administrator rights (740)" "error $refusal"
    continue
  }
  $process = [System.Diagnostics.Process]::Start($info)
  try {
    $shown = $false
    for ($waited = 0; $waited -lt 30000 -and -not $process.HasExited; $waited += 200) {
      Start-Sleep -Milliseconds 200
      $process.Refresh()
      if ($process.MainWindowHandle -ne [IntPtr]::Zero) { $shown = $true; break }
    }
    Check ($shown -and $process.MainWindowTitle -eq 'Nimbrel') "$name shows its window" "title '$($process.MainWindowTitle)'"
    Check ($shown -and $process.CloseMainWindow() -and $process.WaitForExit(10000)) "$name ends when its window closes"
  } finally {
    if (-not $process.HasExited) { $process.Kill() }
    $process.Dispose()
  }
}

Write-Output '== the MSIs and the deployment scripts'
if (-not $elevated) {
  Write-Output 'not run: installing the MSIs needs an elevated runner'
} else {
  $packages = Join-Path $Programs 'packages'
  $systemHosts = Join-Path $env:SystemRoot 'System32\drivers\etc\hosts'
  $hostsBefore = [System.IO.File]::ReadAllBytes($systemHosts)
  $msi = @{ x86 = (Join-Path $packages "Nimbrel-$version-x86.msi"); x64 = (Join-Path $packages "Nimbrel-$version-x64.msi") }
  $folder = @{ x86 = (Join-Path ${env:ProgramFiles(x86)} 'Nimbrel'); x64 = (Join-Path $env:ProgramFiles 'Nimbrel') }
  $windowsPowerShell = Join-Path $env:SystemRoot 'System32\WindowsPowerShell\v1.0\powershell.exe'
  function Invoke-Msiexec([string[]] $Arguments) {
    (Start-Process -FilePath msiexec.exe -ArgumentList ($Arguments + @('/qn', '/norestart')) -Wait -PassThru).ExitCode
  }
  function Get-Entries {
    @(Get-ItemProperty -ErrorAction SilentlyContinue -Path 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*',
        'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*' |
      Where-Object { $_.PSObject.Properties['DisplayName'] -and $_.DisplayName -eq 'Nimbrel' })
  }
  function Invoke-Deployment([string] $Name) {
    $path = Join-Path $packages $Name
    if ($Name.EndsWith('.cmd')) { return Invoke-Program (Join-Path $env:SystemRoot 'System32\cmd.exe') @('/c', $path) 120 }
    Invoke-Program $windowsPowerShell @('-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', $path) 120
  }
  # Each detection script's output and exit code in one state of the hosts file.
  function Check-Detection([string] $State, [string] $Discovery, [string] $Detection, [string] $Intune, [int] $IntuneCode) {
    foreach ($case in @(@('configmgr-discovery.ps1', $Discovery, 0), @('configmgr-detection.ps1', $Detection, 0),
                        @('intune-detection.ps1', $Intune, $IntuneCode))) {
      $result = Invoke-Deployment $case[0]
      Check ($result.Code -eq $case[2] -and $result.Out.Trim() -eq $case[1]) `
        "$State`: $($case[0]) prints '$($case[1])', exit code $($case[2])" (Describe $result)
    }
  }
  function Get-Status([string] $Arch) { Invoke-Program (Join-Path $folder[$Arch] 'nimbrel-cli.exe') @('status') 60 }
  function Check-OnePackage([string] $Arch, [string] $Other) {
    $entries = Get-Entries
    Check ($entries.Count -eq 1 -and $entries[0].InstallLocation -eq "$($folder[$Arch])\") `
      "$Arch after ${Other}: one Programs and Features entry, InstallLocation $($folder[$Arch])\" (($entries | ForEach-Object InstallLocation) -join ', ')
    Check ((Test-Path (Join-Path $folder[$Arch] 'nimbrel-cli.exe')) -and -not (Test-Path $folder[$Other])) `
      "$Arch after ${Other}: the programs in $($folder[$Arch]) only"
    $result = Get-Status $Arch
    Check ($result.Code -eq 0) "$Arch after ${Other}: the hosts file still blocked with this version's list" (Describe $result)
  }
  try {
    Check ((Invoke-Msiexec @('/i', $msi.x86)) -eq 0) 'msiexec /i the x86 MSI: 0'
    $result = Invoke-Program (Join-Path $folder.x86 'nimbrel-cli.exe') @('block') 60
    Check ($result.Code -eq 0) 'the installed x86 nimbrel-cli blocks: 0' (Describe $result)
    Check-Detection 'blocked' 'BLOCKED' "Nimbrel $version, BLOCKED" 'BLOCKED' 0
    Check ((Invoke-Msiexec @('/i', $msi.x64)) -eq 0) 'msiexec /i the x64 MSI over the x86 one: 0'
    Check-OnePackage 'x64' 'x86'
    $result = Invoke-Program (Join-Path $folder.x64 'nimbrel-cli.exe') @('unblock') 60
    Check ($result.Code -eq 0) 'the installed x64 nimbrel-cli unblocks: 0' (Describe $result)
    Check-Detection 'unblocked' 'UNBLOCKED' '' 'UNBLOCKED' 1
    $result = Invoke-Deployment 'remediation.ps1'
    Check ($result.Code -eq 0 -and (Get-Status 'x64').Code -eq 0) 'unblocked: remediation.ps1 blocks, exit code 0' (Describe $result)
    $lines = [System.IO.File]::ReadAllLines($systemHosts)
    $first = [array]::FindIndex($lines, [Predicate[string]] { param($line) $line.StartsWith('0.0.0.0 ') })
    $lines[$first] = '0.0.0.0 retired.example'
    [System.IO.File]::WriteAllLines($systemHosts, $lines)
    Check-Detection 'outdated' 'OUTDATED' '' 'OUTDATED' 1
    Check ((Invoke-Msiexec @('/i', $msi.x86)) -eq 0) 'msiexec /i the x86 MSI over the x64 one: 0'
    Check-OnePackage 'x86' 'x64'
    Check ((Invoke-Msiexec @('/x', $msi.x86)) -eq 0 -and (Get-Entries).Count -eq 0 -and -not (Test-Path $folder.x86)) `
      'msiexec /x the x86 MSI: no entry or folder left'
    Check (-not ([System.IO.File]::ReadAllText($systemHosts)).Contains('Nimbrel Start')) 'the removal unblocked the hosts file'
    Check-Detection 'not installed' 'NOT INSTALLED' '' 'NOT INSTALLED' 1
    $result = Invoke-Deployment 'group-policy-startup.cmd'
    Check ($result.Code -eq 1) 'not installed: group-policy-startup.cmd exits 1' (Describe $result)
  } finally {
    foreach ($arch in @('x64', 'x86')) { Invoke-Msiexec @('/x', $msi[$arch]) | Out-Null }
    [System.IO.File]::WriteAllBytes($systemHosts, $hostsBefore)
  }
}

if ($script:failed -gt 0) {
  Write-Output "run-tests: $($script:failed) of $($script:passed + $script:failed) checks failed"
  exit 1
}
Write-Output "run-tests: all $($script:passed) checks passed"
