#!/usr/bin/env bash
# The Debian package end to end: builds it with CPack, checks it with lintian, installs it on this
# machine, verifies its user units, runs the installed checker once against the project's update
# service on loopback (through the installed config.json, pointed at the service), reinstalls it,
# removes it and purges it. Needs root (or sudo). The machine is left as it was found, also when a
# step fails; a machine that already has the package is refused, not touched.
set -euo pipefail
cd "$(dirname "$0")/.."

# The release build of scripts/test.sh, so that nothing is built twice there.
build_dir=${BUILD_DIR:-build-release}
# Newer than anything a fresh user has (no version.json means version 0).
offered_version=1.8.0.222-1.b10
offered_number=10822201010

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
as_root() { "${sudo_cmd[@]}" "$@"; }

step() { printf '=== package: %s\n' "$*"; }
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}

scripts/install-deps.sh

step "configure and build in $build_dir/"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build_dir" -j2
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
package=$(dpkg-deb -f "$deb" Package)
echo "$deb"
dpkg-deb -f "$deb" Package Version Architecture Installed-Size Depends

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"

# What the package must not leave behind; compared before installing and after purging.
program_dir=/usr/lib/$package
config_dir=/etc/$package
watched=(/etc/systemd/user /usr/lib/systemd/user "$program_dir" "$config_dir"
    "/usr/share/doc/$package")
snapshot() { find "${watched[@]}" -printf '%p %l\n' 2>/dev/null | sort || true; }

known_to_dpkg() {
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qv '^unknown ok not-installed$'
}
if known_to_dpkg; then
    fail "$package is already known to dpkg on this machine; this test would remove it"
fi
before=$(snapshot)

work=$(mktemp -d "${TMPDIR:-/tmp}/update-checker-package.XXXXXX")
service_pid=""
installed=""
cleanup() {
    if [[ -n "$service_pid" ]]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    if [[ -n "$installed" ]]; then
        run_dpkg --purge "$package" >/dev/null || true
        # A faulty package may leave its links for every user behind; they go too, with the
        # directories that held only them.
        for link in /etc/systemd/user/*/"$package"-*; do
            [[ -L "$link" ]] || continue
            as_root rm -f "$link"
            grep -qxF "$(dirname "$link") " <<<"$before" ||
                as_root rmdir --ignore-fail-on-non-empty "$(dirname "$link")"
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# dpkg, waiting while another package manager holds its lock (for ten minutes at most).
run_dpkg() {
    local attempt
    for attempt in $(seq 300); do
        if as_root dpkg "$@" 2>"$work/dpkg.err"; then
            cat "$work/dpkg.err" >&2
            return 0
        fi
        grep -q 'lock.* by another process' "$work/dpkg.err" || break
        ((attempt % 15 == 1)) && echo "waiting for the dpkg lock" >&2
        sleep 2
    done
    cat "$work/dpkg.err" >&2
    return 1
}

step "install"
installed=yes
run_dpkg -i "$deb"

step "installed files"
dpkg-query -L "$package" | sort | while read -r path; do
    if [[ -L "$path" ]]; then
        printf '%s -> %s\n' "$path" "$(readlink "$path")"
    elif [[ -f "$path" ]]; then
        printf '%s (%s bytes)\n' "$path" "$(stat -c %s "$path")"
    fi
done
for file in checker notifier icon.bmp notifier.png; do
    [[ -f "$program_dir/$file" ]] || fail "$program_dir/$file is missing"
done
[[ -x "$program_dir/checker" && -x "$program_dir/notifier" ]] ||
    fail "the programs are not executable"
[[ "$(readlink "$program_dir/config.json")" == "$config_dir/config.json" ]] ||
    fail "$program_dir/config.json is no link to $config_dir/config.json"
dpkg-query -W -f='${Conffiles}\n' "$package" | grep -q "^ $config_dir/config.json " ||
    fail "$config_dir/config.json is no conffile"

# The configuration names the update directory the notifier was built with.
vendor=$(sed -n 's/^NOTIFIER_VENDOR_NAME:STRING=//p' "$build_dir/CMakeCache.txt")
application=$(sed -n 's/^NOTIFIER_APPLICATION_NAME:STRING=//p' "$build_dir/CMakeCache.txt")
named=$(python3 -c 'import json, sys; c = json.load(open(sys.argv[1]))
print(c["vendor_name"], c["application_name"], sep="/")' "$config_dir/config.json")
[[ "$named" == "$vendor/$application" ]] ||
    fail "config.json names the update directory [$named], the notifier [$vendor/$application]"

step "user units"
units=()
while read -r path; do
    units+=("$path")
done < <(dpkg-query -L "$package" | grep '^/usr/lib/systemd/user/.')
[[ ${#units[@]} -eq 4 ]] || fail "expected four user units, found: ${units[*]}"
printf '%s\n' "${units[@]}"
# A user manager's runtime directory of the test's own: there is no user session here.
mkdir -m 700 "$work/runtime"
for unit in "${units[@]}"; do
    report=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify "$unit" 2>&1) ||
        fail "systemd-analyze --user verify $unit: $report"
    [[ -z "$report" ]] || fail "systemd-analyze --user verify $unit: $report"
done
for link in timers.target.wants/$package-checker.timer \
    graphical-session.target.wants/$package-notifier.timer; do
    [[ "$(readlink "/etc/systemd/user/$link")" == "/usr/lib/systemd/user/${link#*/}" ]] ||
        fail "/etc/systemd/user/$link: not enabled for every user"
done
echo "enabled for every user: $package-checker.timer, $package-notifier.timer"

# The notifier's start condition, on a private session bus: false without a notification service,
# true with the project's test notification server on the bus.
condition=$(sed -n "s|^ExecCondition=/bin/sh -c '\(.*\)'\$|\1|p" \
    "/usr/lib/systemd/user/$package-notifier.service")
[[ -n "$condition" ]] || fail "$package-notifier.service has no ExecCondition"
verdicts=$(timeout 60 dbus-run-session -- bash -c '
    sh -c "$1" && echo "without: run" || echo "without: skip"
    /usr/bin/python3 tests/notifier/notification_server.py --exit-after 50 >/dev/null &
    server=$!
    for _ in $(seq 300); do
        sh -c "$1" && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    sh -c "$1" && echo "with: run" || echo "with: skip"
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    true' condition "$condition" 2>/dev/null) || true
[[ "$verdicts" == $'without: skip\nwith: run' ]] ||
    fail "the notifier's start condition: [$verdicts]"
echo "notifier starts only with a notification service on the session bus"

step "installed checker against the update service on 127.0.0.1"
python3 scripts/update_service.py --dir "$work/service" --version "$offered_version" \
    --lifetime 300 >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 300); do
    [[ -s "$work/service.out" ]] && break
    kill -0 "$service_pid" 2>/dev/null || fail "update service: $(cat "$work/service.err")"
    sleep 0.1
done
[[ -s "$work/service.out" ]] || fail "the update service did not start"
port=$(python3 -c 'import json, sys; print(json.load(sys.stdin)["trusted"])' <"$work/service.out")
url="https://127.0.0.1:$port/dm"
# The administrator's edit: the installed configuration pointed at the service and its CA.
as_root python3 - "$config_dir/config.json" "$url" "$work/service/ca.pem" <<'EOF'
import json, sys
path, url, ca = sys.argv[1:4]
config = json.load(open(path))
config.update(remote_version_url=url, curl_cainfo_filename=ca)
open(path, "w").write(json.dumps(config, indent=4))
EOF
mkdir "$work/data"
update_dir=$work/data/$vendor/$application/update
start=$(date +%s%N)
status=0
XDG_DATA_HOME=$work/data timeout 120 "$program_dir/checker" \
    >"$work/checker.out" 2>"$work/checker.err" || status=$?
end=$(date +%s%N)
cat "$work/checker.out" "$work/checker.err"
[[ $status -eq 0 ]] || fail "the installed checker ended with $status"
info="INFO: new version descriptor obtained: [$update_dir/version.json] old version_number: [0],"
info+=" new version number: [$offered_number]"
grep -qF "$info" "$work/checker.out" || fail "no INFO line for the new version"
grep -q "\"version_number\": $offered_number" "$update_dir/version.json" ||
    fail "version.json does not hold $offered_number"
requests=$(grep -c '"target": "/dm"' "$work/service/requests.log" || true)
[[ $requests -eq 1 ]] || fail "the service saw $requests requests for /dm, not one"
size=$(stat -c %s "$update_dir/version.json")
echo "figures: exit code $status, $requests request, version.json $size bytes," \
    "run $(((end - start) / 1000000)) ms"

step "reinstall keeps the edited configuration"
run_dpkg -i --force-confold "$deb" >/dev/null
grep -q "127.0.0.1:$port" "$config_dir/config.json" ||
    fail "the reinstall replaced the edited config.json"

step "remove: programs, units and their links go, the configuration stays"
run_dpkg --remove "$package" >/dev/null
for path in "$program_dir" /usr/lib/systemd/user/"$package"-* /etc/systemd/user/*/"$package"-*; do
    [[ ! -e "$path" && ! -L "$path" ]] || fail "$path is left after removal"
done
[[ -f "$config_dir/config.json" ]] || fail "removal took the configuration"

step "purge: nothing of the package is left; the user's version.json stays"
run_dpkg --purge "$package" >/dev/null
installed=""
after=$(snapshot)
[[ "$before" == "$after" ]] ||
    fail "left behind: $(diff <(echo "$before") <(echo "$after") || true)"
if known_to_dpkg; then
    fail "dpkg still knows $package"
fi
[[ -f "$update_dir/version.json" ]] || fail "the purge took the user's version.json"
echo "package purged"
