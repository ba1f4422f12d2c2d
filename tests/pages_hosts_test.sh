#!/usr/bin/env bash
# httplinks-pages over two machines: this one and a second host reached by
# ssh, an ssh server on 127.0.0.1 with throwaway keys whose user cannot read
# the pages' folder. The pages go to the host in batches and the lists come
# back; every list must equal a single run's, the host must have run some,
# and a file in the remote user's home named like a staged page is left
# alone. A host that lacks the program is named before any page is sent.
# Then, as the host's user on both sides, with the file system shared, the
# host reads and writes the pages in place.
# Needs root (a user of its own) and Debian's openssh-server, rsync and
# parallel; says it is skipped (status 77) without them.
# Usage: pages_hosts_test.sh PROGRAM PAGES_COMMAND
set -euo pipefail

program=$(realpath "$1")
pages_command=$(realpath "$2")
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root to add the second host's user"
for tool in /usr/sbin/sshd rsync parallel perl; do
  command -v "$tool" >/dev/null || skip "needs $tool"
done

fail() {
  echo "pages_hosts_test: $*" >&2
  exit 1
}

# A user of this run's own, so that two runs at once never share or remove
# each other's.
user=hlpt-$$-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
made_user=
work=$(mktemp -d)
chmod 700 "$work"
sshd_pid=
cleanup() {
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  [ -z "${shared-}" ] || rm -rf "$shared"
  [ -z "$made_user" ] || userdel -r "$user" >/dev/null 2>&1 || true
  [ -z "${mounted-}" ] || umount "$work/tmpfs" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The second host's user, locked until given a password that matches none,
# with the program on its PATH through a wrapper that counts its runs.
# Another run's useradd may hold the user database's lock for a while.
for try in 1 2 3 4 5; do
  useradd -m -s /bin/sh "$user" 2>"$work/useradd.err" && made_user=1 && break
  sleep "$try"
done
[ -n "$made_user" ] || fail "cannot add the user $user: $(cat "$work/useradd.err")"
usermod -p '*' "$user"
home=$(getent passwd "$user" | cut -d: -f6)
mkdir -p "$home/.ssh" "$home/bin"
cp "$program" "$home/bin/httplinks.real"
printf '#!/bin/sh\necho run >>"$HOME/runs"\nexec "$HOME/bin/httplinks.real" "$@"\n' >"$home/bin/httplinks"
chmod 755 "$home/bin/httplinks"
printf 'PATH=%s/bin:/usr/bin:/bin\n' "$home" >"$home/.ssh/environment"
# Files of the names a staged batch takes, which the run must not touch.
mkdir -p "$home/1"
echo keep >"$home/1.html"
echo keep >"$home/1/1.html"

# The server and the client, with throwaway keys.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$home/.ssh/authorized_keys"
chown -R "$user" "$home"
chmod 700 "$home/.ssh"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p /run/sshd
cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile .ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitUserEnvironment yes
UsePAM no
MaxStartups 50
MaxSessions 50
EOF
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
sshd_pid=$!
cat >"$work/ssh_config" <<EOF
Host second nothing-there
  HostName 127.0.0.1
  Port $port
  IdentityFile $work/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile $work/known_hosts
  BatchMode yes
  LogLevel ERROR
Host second
  User $user
Host nothing-there
  User nobody
EOF
export PARALLEL_SSH="ssh -F $work/ssh_config"
for _ in $(seq 50); do
  $PARALLEL_SSH second true 2>/dev/null && break
  sleep 0.1
done
$PARALLEL_SSH second true || fail "the ssh server does not answer: $(cat "$work/sshd.log")"

# The pages, in a folder that the remote user cannot read.
mkdir "$work/bin"
ln -s "$program" "$work/bin/httplinks"
export PATH="$work/bin:$PATH"
site=$work/site
for folder in a "b c" "d/e f"; do
  mkdir -p "$site/$folder"
  for n in $(seq 40); do
    printf '<a href="http://example.com/%s/%s">Page\r\n%s</a><p>' "$folder" "$n" "$n" >"$site/$folder/$n page.html"
  done
done
sudo_list() { su -s /bin/sh "$user" -c "ls $site" >/dev/null 2>&1; }
! sudo_list || fail "the remote user can read the pages' folder"

status=0
"$pages_command" -q -S second,: -j 2 -b 10 -l "$work/failed" -g "$work/all.txt" "$site" 2>"$work/summary" || status=$?
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/summary")"
grep -qxF "httplinks-pages: 120 pages: 120 lists written, 0 failed" "$work/summary" || fail "summary: $(cat "$work/summary")"
[ -s "$home/runs" ] || fail "the second host ran no page"
echo "the second host ran $(wc -l <"$home/runs") of 120 pages"
while IFS= read -r -d '' page; do
  cp -- "$page" "$work/single.html"
  rm -f "$work/single.links"
  (cd "$work" && printf 'single.html single.links\n' | httplinks >/dev/null)
  cmp -s "$work/single.links" "$page.links" || fail "the list of $page differs from a single run's"
done < <(find "$site" -name '*.html' -print0)
[ "$(grep -c $'\r$' "$work/all.txt")" -eq 120 ] || fail "the gathered file does not hold 120 records"
[ "$(cat "$home/1.html" "$home/1/1.html")" = "keep"$'\n'"keep" ] || fail "files in the remote home were changed"
[ ! -e "$home/.parallel/tmp" ] || [ -z "$(ls -A "$home/.parallel/tmp")" ] || fail "the host keeps the jobs' folders"
# An update over the hosts sends only the page modified after its list;
# with the work folder on a file system of its own where one can be
# mounted, the page is staged as a copy, since no hard link crosses there.
touch -d '+1 hour' "$site/a/2 page.html"
mkdir "$work/tmpfs"
mounted=
mount -t tmpfs tmpfs "$work/tmpfs" 2>/dev/null && mounted=1
TMPDIR=$work/tmpfs "$pages_command" -q -u -S second,: -l "$work/failed" "$site" 2>"$work/summary" ||
  fail "update: $(cat "$work/summary")"
[ -z "$mounted" ] || { umount "$work/tmpfs" && mounted=; }
grep -qxF "httplinks-pages: 120 pages: 1 lists written, 0 failed, 119 up to date" "$work/summary" ||
  fail "update over the hosts: $(cat "$work/summary")"
[ -z "$(find "$home" -maxdepth 1 -name '.httplinks-pages-*')" ] || fail "the host keeps the run's folder"

# A page that the host's user cannot read fails there, with the program's
# own line and status; a page that cannot be sent, a link that leads
# nowhere, runs here, with its own path in the line.
chmod 000 "$site/a/1 page.html"
ln -s nowhere "$site/a/gone.html"
status=0
"$pages_command" -q -S second -l "$work/failed" "$site" 2>"$work/summary" || status=$?
chmod 644 "$site/a/1 page.html"
rm "$site/a/gone.html"
[ "$status" -eq 1 ] || fail "a page the host cannot read: status $status: $(cat "$work/summary")"
grep -q "^$site/a/1 page.html	1	httplinks: [0-9]*\.html: Permission denied$" "$work/failed" ||
  fail "a page the host cannot read: log: $(cat "$work/failed")"
grep -qxF "$site/a/gone.html	1	httplinks: $site/a/gone.html: No such file or directory" "$work/failed" ||
  fail "a page that cannot be sent: log: $(cat "$work/failed")"
grep -qxF "httplinks-pages: 121 pages: 119 lists written, 2 failed (see $work/failed)" "$work/summary" ||
  fail "pages that fail over ssh: $(cat "$work/summary")"
# A run over the host that is terminated stops, says so, and leaves no
# folder of its own here or on the host.
rm -f "$site"/*/*.links "$site"/*/*/*.links
mkdir "$work/stopped"
set -m
TMPDIR=$work/stopped "$pages_command" -q -S second -b 10 -l "$work/stopped.failed" "$site" 2>"$work/summary" &
stopped_pid=$!
set +m
sleep 1
kill -TERM "$stopped_pid"
status=0
wait "$stopped_pid" || status=$?
[ "$status" -eq 143 ] || fail "a terminated run: status $status: $(cat "$work/summary")"
grep -qxF "httplinks-pages: stopped by SIGTERM" "$work/summary" || fail "a terminated run: $(cat "$work/summary")"
[ -z "$(ls -A "$work/stopped")" ] || fail "a terminated run left its work folder"
[ -z "$(find "$home" -maxdepth 1 -name '.httplinks-pages-*')" ] || fail "a terminated run left its folder on the host"
# A host that lacks what it needs is named before any page is sent.
rm -f "$site"/a/*.links
status=0
"$pages_command" -q -S nothing-there,second "$site" 2>"$work/summary" || status=$?
[ "$status" -eq 2 ] || fail "a host that cannot run the pages: status $status"
grep -qF "nothing-there" "$work/summary" || fail "the host that cannot run the pages is not named: $(cat "$work/summary")"
[ -z "$(find "$site/a" -name '*.links')" ] || fail "pages were run before the hosts were checked"
# With -s the host must reach this command at the same path, which the
# remote user cannot for a copy in the test's own folder.
cp "$pages_command" "$work/httplinks-pages"
status=0
"$work/httplinks-pages" -q -S second -s "$site" 2>"$work/summary" || status=$?
[ "$status" -eq 2 ] || fail "-s with the command out of the host's reach: status $status"
grep -qF "second" "$work/summary" || fail "-s: the host that cannot reach the command is not named: $(cat "$work/summary")"
[ -z "$(find "$site/a" -name '*.links')" ] || fail "-s: pages were run before the hosts were checked"
# A shared file system: the host's user runs the command here too, on a
# folder of its own, and the host reads and writes the pages in place. The
# command runs from a copy in that folder, which the user can reach at the
# same path on both sides wherever this checkout is.
shared=$(mktemp -d)
cp -r "$site" "$shared/site"
cp "$pages_command" "$shared/httplinks-pages"
find "$shared/site" -name '*.links' -delete
cp "$work/user_key" "$shared/user_key"
sed "s|$work/user_key|$shared/user_key|; s|$work/known_hosts|$shared/known_hosts|" "$work/ssh_config" >"$shared/ssh_config"
chown -R "$user" "$shared"
runs_before=$(wc -l <"$home/runs")
status=0
su -s /bin/sh "$user" -c "cd '$shared' && PATH='$home/bin:$PATH' PARALLEL_SSH='ssh -F $shared/ssh_config' \
  '$shared/httplinks-pages' -q -S second -s -b 10 site" 2>"$work/summary" || status=$?
[ "$status" -eq 0 ] || fail "shared: status $status: $(cat "$work/summary")"
grep -qxF "httplinks-pages: 120 pages: 120 lists written, 0 failed" "$work/summary" || fail "shared: $(cat "$work/summary")"
[ "$(find "$shared/site" -name '*.links' | wc -l)" -eq 120 ] || fail "shared: not every list was written in place"
[ "$(wc -l <"$home/runs")" -eq $((runs_before + 120)) ] || fail "shared: the host did not run every page"
[ -z "$(find "$shared" -maxdepth 1 -name '.httplinks-pages.*')" ] || fail "shared: the work folder was left"
echo "pages_hosts_test: the pages went to both machines and every list came back"
