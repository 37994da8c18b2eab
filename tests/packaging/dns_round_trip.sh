#!/usr/bin/env bash
# dns_round_trip.sh unbound|dnsmasq NIMBREL-CLI
#
# Loads what `nimbrel-cli list --format SERVER` prints into Debian's own DNS
# server, started here on a free loopback port as the (unprivileged) caller,
# forwarding to an upstream that answers every name with documentation
# addresses (A 192.0.2.7, AAAA 2001:db8::7): a second dnsmasq, also on the
# loopback. Then, for A and AAAA:
#  - three listed names and a subdomain of one get the null address (0.0.0.0,
#    ::), never the upstream's, and never reach the upstream;
#  - a name that is not listed gets the upstream's addresses, which shows the
#    forwarding works, so the answers above come from the list.
# The list is loaded twice: with LF line ends, as the Linux build prints it,
# and with CR LF, as the Windows build does.
#
# Nothing leaves the loopback: both servers listen on 127.0.0.1 only, the
# upstream has no servers of its own, and dig asks 127.0.0.1 only, each query
# given one try of at most 2 seconds.
set -uo pipefail
server=$1
cli=$2
export PATH=/usr/sbin:/usr/bin:/sbin:/bin

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
[[ $(id -u) -ne 0 ]] || stop "run this as an unprivileged user"
for tool in "$server" dnsmasq dig python3; do
  command -v "$tool" >/dev/null || stop "$tool is not installed (scripts/deps.sh installs it)"
done

upstream_a=192.0.2.7
upstream_aaaa=2001:db8::7

work=$(mktemp -d)
pids=()
stop_servers() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pids=()
}
trap 'stop_servers; rm -rf "$work"' EXIT

"$cli" list --format "$server" >"$work/list.lf" || stop "nimbrel-cli list --format $server failed"
sed 's/$/\r/' "$work/list.lf" >"$work/list.crlf"
"$cli" list --format hosts >"$work/hosts" || stop "nimbrel-cli list --format hosts failed"
# The first, a middle and the last row.
rows=$(wc -l <"$work/hosts")
names=(
  "$(head -n 1 "$work/hosts" | cut -d' ' -f2)"
  "$(sed -n "$((rows / 2 + 1))p" "$work/hosts" | cut -d' ' -f2)"
  "$(tail -n 1 "$work/hosts" | cut -d' ' -f2)"
)
for name in "${names[@]}"; do [[ -n $name ]] || stop "could not pick three names from the list"; done
subdomain=deep.sub.${names[1]}
unlisted=example.com

# A port that is free for UDP and TCP on 127.0.0.1 just now.
free_port() {
  python3 - <<'PY'
import socket
for _ in range(20):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        port = udp.getsockname()[1]
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
            try:
                tcp.bind(("127.0.0.1", port))
            except OSError:
                continue
    print(port)
    break
PY
}

# launch LOG READY-TEXT COMMAND...: starts COMMAND on $port (a free port picked
# here, tried three times, since another process may take it between the pick
# and the start) and waits up to 10 s until LOG shows READY-TEXT. Sets $port,
# empty when the server did not start. COMMAND's arguments may hold @PORT@.
launch() {
  local log=$1 ready=$2 pid
  shift 2
  for _ in 1 2 3; do
    port=$(free_port)
    [[ -n $port ]] || continue
    "${@//@PORT@/$port}" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if grep -q "$ready" "$log"; then pids+=("$pid"); return 0; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
  port=
  return 1
}

dnsmasq_base=(dnsmasq --keep-in-foreground --log-facility=- --pid-file= --no-hosts --no-poll
  --listen-address=127.0.0.1 --bind-interfaces --port=@PORT@)

# The upstream: every name, A and AAAA, with a documentation address; it logs
# each query it gets.
launch "$work/upstream.log" "started, version" "${dnsmasq_base[@]}" --no-resolv --log-queries \
  "--address=/#/$upstream_a" "--address=/#/$upstream_aaaa" || {
  cat "$work/upstream.log"; stop "the upstream dnsmasq did not start"; }
upstream_port=$port

start_server() {  # LIST-FILE LOG: starts the server under test, sets $port
  local list=$1 log=$2
  case $server in
    unbound)
      cat >"$work/unbound.conf" <<CONF
server:
  interface: 127.0.0.1
  port: 53
  do-ip6: no
  do-daemonize: no
  use-syslog: no
  logfile: ""
  username: ""
  chroot: ""
  directory: "$work"
  pidfile: ""
  verbosity: 1
  access-control: 127.0.0.0/8 allow
  module-config: "iterator"
  outgoing-interface: 127.0.0.1
  # The upstream is on the loopback, which unbound skips unless told.
  do-not-query-localhost: no
remote-control:
  control-enable: no
forward-zone:
  name: "."
  forward-addr: 127.0.0.1@$upstream_port
include: "$list"
CONF
      # unbound reads the port from its file, so each attempt writes its own.
      # shellcheck disable=SC2016 # expanded by the inner shell
      launch "$log" "start of service" bash -c 'sed "s/^  port: 53$/  port: $1/" "$2" >"$2.$1" && exec unbound -d -c "$2.$1"' \
        _ @PORT@ "$work/unbound.conf" ;;
    dnsmasq)
      launch "$log" "started, version" "${dnsmasq_base[@]}" --conf-file="$list" --no-resolv \
        "--server=127.0.0.1#$upstream_port" ;;
    *) stop "unknown server $server" ;;
  esac
}

ask() {  # PORT NAME TYPE: prints "STATUS ADDRESS..." for a query of TYPE (A or AAAA)
  local out status addresses
  out=$(dig @127.0.0.1 -p "$1" +tries=1 +time=2 +noall +comments +answer "$2" "$3") || return 1
  status=$(sed -n 's/.*status: \([A-Z]*\),.*/\1/p' <<<"$out")
  addresses=$(awk -v type="$3" '$4 == type { print $5 }' <<<"$out" | paste -sd ' ')
  echo "$status${addresses:+ $addresses}"
}

expect() {  # PORT NAME TYPE EXPECTED WHAT: one query, its answer against EXPECTED
  local answer
  answer=$(ask "$1" "$2" "$3") || answer="(no answer)"
  if [[ $answer == "$4" ]]; then
    echo "ok: $server ($ends): $2 $3 -> $answer ($5)"
  else
    echo "FAIL: $server ($ends): $2 $3 -> $answer, expected $4 ($5)"
    failures=$((failures + 1))
  fi
}

for ends in lf crlf; do
  log="$work/$server-$ends.log"
  if ! start_server "$work/list.$ends" "$log"; then
    echo "FAIL: $server did not start with the $ends list:"; cat "$log"
    failures=$((failures + 1)); continue
  fi
  for name in "${names[@]}" "$subdomain"; do
    what=listed; [[ $name == "$subdomain" ]] && what="subdomain of a listed name"
    expect "$port" "$name" A "NOERROR 0.0.0.0" "$what"
    expect "$port" "$name" AAAA "NOERROR ::" "$what"
  done
  expect "$port" "$unlisted" A "NOERROR $upstream_a" "not listed: the upstream's"
  expect "$port" "$unlisted" AAAA "NOERROR $upstream_aaaa" "not listed: the upstream's"
  # Only the server under test stops; the upstream serves both loads.
  kill "${pids[-1]}" 2>/dev/null; wait "${pids[-1]}" 2>/dev/null
  unset 'pids[-1]'
done

# The upstream's own record: the unlisted name reached it, no listed one did.
grep -q "query\[AAAA\] $unlisted from" "$work/upstream.log" ||
  { echo "FAIL: the upstream never saw $unlisted"; failures=$((failures + 1)); }
for name in "${names[@]}" "$subdomain"; do
  if grep -q "query\[[A-Z]*\] $name from" "$work/upstream.log"; then
    echo "FAIL: $server forwarded the listed name $name upstream:"; grep "\] $name from" "$work/upstream.log"
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "PASS: $server answers the listed names with the null address for A and AAAA, and forwards the rest"
