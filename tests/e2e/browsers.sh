#!/usr/bin/env bash
# browsers.sh wine|native CLI: the real-client pass. Real browsers load a page
# whose image comes from an ad host of the list, before a block, after it and
# after the unblock, while the real nimbrel-cli (CLI: nimbrel-cli.exe under
# Wine as the test user, or the native one as root) changes the hosts file.
#
# It runs as root in a private mount and network namespace: /etc is an
# overlay there, and with wine its folder is also the prefix's drivers\etc,
# so the file the program changes is the /etc/hosts that the system's
# resolver (Wine's is the host's) and the browsers read. A DNS server on
# 127.0.0.1 sends every name to 127.0.0.2, where the ad server counts
# requests; the page server is on 127.0.0.1. Nothing leaves the namespace.
#
# Headless Chromium runs once, on a page that requests a new ad image every
# 200 ms: it must follow the block and the unblock without a restart. Firefox
# ESR, headless, without DNS over HTTPS, starts anew for each step. The pass
# skips, saying why, where the namespace or a browser cannot be had.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/../../scripts/common.sh"
# shellcheck source=tests/support/checks.sh
source "$here/../support/checks.sh"

mode=$1
cli=$2
skip() { echo "browsers: SKIPPED: $*"; exit 0; }

if [[ ${3:-} != inside ]]; then
  [[ $mode == wine || $mode == native ]] || stop "mode is wine or native, not '$mode'"
  [[ -x $cli || -f $cli ]] || stop "no nimbrel-cli at $cli"
  (($(id -u) == 0)) || skip "the pass needs root for its private mount and network namespace"
  for program in chromium firefox-esr dnsmasq python3 ip; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh browsers installs it)"
  done
  unshare -m -n true 2>/dev/null || skip "this machine cannot make a private mount and network namespace"
  started=$SECONDS
  unshare -m -n --propagation private "$0" "$mode" "$cli" inside
  echo "browsers: the pass took $((SECONDS - started)) s"
  exit 0
fi

# ---------------------------------------------------------- inside the namespace
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-browsers.XXXXXX")
chmod 755 "$scratch"
pids=()
# descendants PID: the processes below PID, deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}
cleanup() {
  local pid all=()
  for pid in "${pids[@]}"; do
    mapfile -t -O "${#all[@]}" all < <(descendants "$pid")
    all+=("$pid")
  done
  # A browser's helper processes write into its profile until they end too:
  # the scratch folder goes once every one of them has.
  if ((${#all[@]})); then
    kill "${all[@]}" 2>/dev/null || true
    for _ in {1..50}; do
      kill -0 "${all[@]}" 2>/dev/null || break
      sleep 0.1
    done
  fi
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

ip link set lo up
mkdir "$scratch/upper" "$scratch/work" "$scratch/counts" "$scratch/chromium" "$scratch/firefox"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$scratch/upper,workdir=$scratch/work" /etc ||
  skip "no overlay over /etc in this namespace"
ad_name=$(grep -m1 -o '"0\.0\.0\.0 [^"]*"' "$here/../../hosts/block_list.cpp" | cut -d' ' -f2 | tr -d '"')
[[ -n $ad_name ]] || stop "no host name found in hosts/block_list.cpp"
port=8080
rm -f /etc/hosts /etc/resolv.conf
printf '127.0.0.1 localhost\n::1 localhost\n' >/etc/hosts
printf 'nameserver 127.0.0.1\n' >/etc/resolv.conf
chmod 644 /etc/hosts /etc/resolv.conf

run_cli() {
  if [[ $mode == wine ]]; then
    as_test_user env WINEPREFIX="$work_root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      /usr/lib/wine/wine64 "$cli" "$@"
  else
    "$cli" "$@"
  fi
}
if [[ $mode == wine ]]; then
  etc="$work_root/prefix/drive_c/windows/system32/drivers/etc"
  [[ -d $etc ]] || skip "no Wine prefix at $work_root/prefix (the wine pass makes it)"
  mount --bind /etc "$etc"
  # The program runs as the test user and writes its temporary files beside the hosts file.
  chown "$test_user" /etc /etc/hosts
  run_cli status >/dev/null || true  # starts this namespace's Wine server
fi

# Every name is 127.0.0.2 to the DNS server, in IPv4; IPv6 names get no address.
dnsmasq --keep-in-foreground --conf-file=/dev/null --no-hosts --no-resolv --listen-address=127.0.0.1 \
  --bind-interfaces --port=53 --user=root --address=/#/127.0.0.2 --filter-AAAA \
  --pid-file="$scratch/dnsmasq.pid" 2>"$scratch/dnsmasq.log" &
pids+=($!)
python3 "$here/browser_servers.py" 127.0.0.1 127.0.0.2 "$port" "$ad_name" "$scratch/counts" 110 \
  >"$scratch/servers.log" 2>&1 &
pids+=($!)
chown -R "$test_user" "$scratch/counts" "$scratch/chromium" "$scratch/firefox"
for _ in $(seq 50); do
  grep -q ready "$scratch/servers.log" 2>/dev/null && getent ahosts "$ad_name" >/dev/null && break
  sleep 0.1
done
[[ $(getent ahosts "$ad_name") == 127.0.0.2* ]] || stop "the test's DNS server does not answer $ad_name with 127.0.0.2"

# Requests of the running Chromium's page, and of the pages each Firefox loads once.
ads() { cat "$scratch/counts/poll"; }
once() { cat "$scratch/counts/once"; }
pages() { cat "$scratch/counts/page"; }
# wait_ads_above N SECONDS: true once the ad server has seen more than N requests.
wait_ads_above() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    (($(ads) > $1)) && return 0
    sleep 0.1
  done
  return 1
}

page=http://127.0.0.1:$port
chromium_pid=
as_test_user chromium --headless=new --no-sandbox --no-first-run --disable-gpu --disable-extensions \
  --user-data-dir="$scratch/chromium" --disable-features=DnsOverHttps "$page/poll.html" \
  >"$scratch/chromium.log" 2>&1 &
chromium_pid=$!
pids+=("$chromium_pid")

firefox_step() {  # STEP: one new headless Firefox loads the page once
  local profile=$scratch/firefox/$1
  mkdir -p "$profile"
  printf 'user_pref("network.trr.mode", 5);\nuser_pref("browser.shell.checkDefaultBrowser", false);\n' \
    >"$profile/user.js"
  chown -R "$test_user" "$profile"
  timeout 40 runuser -u "$test_user" -- env HOME="$profile" MOZ_HEADLESS=1 firefox-esr --headless --no-remote \
    --profile "$profile" --screenshot "$profile/page.png" "$page/once.html" >"$profile/log" 2>&1
}

# firefox_ads STEP: the ad requests of one new Firefox that loads the page once.
firefox_ads() {
  local start
  start=$(once)
  firefox_step "$1" || fail "Firefox could not load the page ($1)"
  echo $(($(once) - start))
}

# Before the block: both browsers reach the ad server.
wait_ads_above 0 20 || stop "Chromium never reached the ad server before the block"
firefox_before=$(firefox_ads before)
echo "before the block: the ad server saw $(ads) requests of the running Chromium, $firefox_before of a new Firefox"
((firefox_before > 0)) || fail "Firefox did not reach the ad server before the block"

# Block: the resolver follows, the running Chromium stops asking the ad
# server, and a new Firefox never asks it; the page still loads.
out=$(run_cli block) || stop "nimbrel-cli block failed"
echo "nimbrel-cli block: ${out%%$'\n'*}"
grep -q '^0\.0\.0\.0 '"$ad_name" /etc/hosts || stop "/etc/hosts does not hold the block after nimbrel-cli block"
verify_code=0
verify=$(run_cli verify) || verify_code=$?
echo "nimbrel-cli verify after the block (exit code $verify_code):"
echo "  ${verify//$'\n'/$'\n'  }"
((verify_code == 0)) || fail "verify after the block exited with $verify_code, not 0"
sleep 1  # a request on its way when the file changed may still arrive
blocked_at=$(ads)
blocked_seconds=$SECONDS
pages_at_block=$(pages)
firefox_blocked=$(firefox_ads blocked)
sleep 1
chromium_blocked=$(($(ads) - blocked_at))
echo "after the block: the ad server saw $chromium_blocked requests of the running Chromium in the" \
  "$((SECONDS - blocked_seconds)) s after it, $firefox_blocked of a new Firefox; the page loaded" \
  "$(($(pages) - pages_at_block)) time(s)"
((chromium_blocked == 0)) || fail "the running Chromium reached the ad server $chromium_blocked times after the block"
((firefox_blocked == 0)) || fail "a new Firefox reached the ad server $firefox_blocked times after the block"
(($(pages) > pages_at_block)) || fail "the page did not load after the block"

# Unblock: both reach the ad server again.
out=$(run_cli unblock) || stop "nimbrel-cli unblock failed"
echo "nimbrel-cli unblock: ${out%%$'\n'*}"
verify_code=0
verify=$(run_cli verify) || verify_code=$?
echo "nimbrel-cli verify after the unblock (exit code $verify_code):"
echo "  ${verify//$'\n'/$'\n'  }"
((verify_code == 0)) || fail "verify after the unblock exited with $verify_code, not 0"
unblocked_at=$(ads)
wait_ads_above "$unblocked_at" 5 || fail "the running Chromium did not reach the ad server after the unblock"
firefox_unblocked=$(firefox_ads unblocked)
echo "after the unblock: the ad server saw $(($(ads) - unblocked_at)) requests of the running Chromium," \
  "$firefox_unblocked of a new Firefox"
((firefox_unblocked > 0)) || fail "a new Firefox did not reach the ad server after the unblock"

((failures == 0)) || { echo "browsers: $failures check(s) failed" >&2; exit 1; }
echo "browsers: Chromium (one running process) and Firefox ESR (one process a step) reached the ad host" \
  "$ad_name before the block, not after it, and again after the unblock"
