"""Every file the program opens or writes, put in a hostile place: a FIFO, a directory, a
device, a socket, dangling and planted symbolic links, an unreadable file, a read-only file
in a writable directory, a read-only directory, a full disk and a file-size limit. Each row
runs the real program once and states what must happen; the table is printed at the end.

Rows that depend on permissions run as nobody when the test runs as root (root reads and
writes anything, so without the drop those rows fail)."""
import hashlib
import os
import shutil
import socket
import stat
import subprocess
import sys

from scenario_dump import read_dump

zarvok, work = sys.argv[1], sys.argv[2]
root = os.geteuid() == 0
DROP = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] if root else []
TIMEOUT_S = 30


def can_mount():
    probe = os.path.join(work, 'mount-probe')
    os.mkdir(probe)
    try:
        return subprocess.run(['unshare', '-m', 'mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', probe],
                              capture_output=True).returncode == 0
    except OSError:
        return False
    finally:
        os.rmdir(probe)


MOUNT = can_mount()
scripts = os.path.join(work, 'scripts')
out = os.path.join(work, 'out')     # where dumps taken for checking go
victims = os.path.join(work, 'victims')  # what planted links point at
for d in (scripts, out, victims):
    os.mkdir(d)
os.chmod(work, 0o755)
os.chmod(scripts, 0o755)
os.chmod(out, 0o777)
os.chmod(victims, 0o755)


def script(name, text):
    path = os.path.join(scripts, name)
    with open(path, 'w') as f:
        f.write(text)
    os.chmod(path, 0o644)
    return path


def run_plain(args, cwd, env=None):
    return subprocess.run([zarvok] + args, cwd=cwd, env=env, capture_output=True, timeout=TIMEOUT_S)


# A good score file, as the program makes it, and a second script for the helpers.
seed = os.path.join(work, 'seed')
os.mkdir(seed)
run_plain(['--headless', '--script', script('fame.txt', '5 tap F2\n20 tap Esc\n30 quit\n')], seed)
GOOD_SCORES = open(os.path.join(seed, 'zvkhis.dat'), 'rb').read()
assert len(GOOD_SCORES) == 20016, 'the seed run made no score file'
shutil.rmtree(seed)

SAVE = script('save.txt', '5 tap F2\n15 down Ctrl\n16 tap W\n17 up Ctrl\n30 quit\n')
HELP = script('help.txt', f'5 tap F1\n15 dump {out}/help.dump\n20 tap Esc\n30 quit\n')
PRINT = script('print.txt', '5 tap F2\n15 down Ctrl\n16 tap L\n17 up Ctrl\n25 tap Esc\n40 quit\n')
PLAY = script('play.txt', '5 tap Enter\n40 quit\n')
GOOD_SCRIPT = '5 tap Enter\n40 quit\n'

# Each file: its name in the run's directory, what is there in the good case, how to reach
# it, and what "refused" means for it.
#   status: the exit status when the place is refused
#   says:   what standard error must hold when it is refused ('' for silence)
FILES = {
    # Counter copies that differ: any save of it would write other bytes, so a replaced file shows.
    'score file': dict(name='zvkhis.dat', good=GOOD_SCORES[:-8] + bytes([5, 0, 0, 0, 6, 0, 0, 0]), args=['--headless', '--script', SAVE],
                       status=0, says='cannot read the high-score file'),
    'help file': dict(name='readme.zvk', good=b'Help\n', args=['--headless', '--script', HELP], status=0, says=''),
    'debug log': dict(name='debug.out', good=b'old log\n', args=['--headless', '--script', PLAY], status=0,
                      says='', env={'_DEBUG': '5,debug.out'}),
    '--script': dict(name='play.txt', good=GOOD_SCRIPT.encode(), args=['--headless', '--script', '@'], status=2,
                     says='cannot read script'),
    '--replay': dict(name='play.txt', good=GOOD_SCRIPT.encode(), args=['--replay', '@'], status=2,
                     says='cannot read script'),
    'printer file': dict(name='zvkprn.txt', good=b'old listing\n', args=['--headless', '--script', PRINT],
                         status=0, says=''),
    'shot': dict(name='shot.png', good=b'old picture', args=['--headless', '--script', '!shot'], status=0,
                 says='cannot write'),
    'dump': dict(name='state.dump', good=b'old dump', args=['--headless', '--script', '!dump'], status=0,
                 says='cannot write'),
    '--wav': dict(name='sound.wav', good=b'old sound', args=['--headless', '--ticks', '40', '--script', PLAY,
                                                            '--wav', '@'], status=2, says='cannot write'),
}
READ_ONLY_FILES = ('help file', '--script', '--replay')  # nothing is ever written to them


def snapshot(top):
    """Every entry under top: its kind, permission bits and content or link target."""
    seen = {}
    for dirpath, dirnames, filenames in os.walk(top):
        for n in dirnames + filenames:
            p = os.path.join(dirpath, n)
            st = os.lstat(p)
            if stat.S_ISREG(st.st_mode):
                try:
                    with open(p, 'rb') as f:
                        what = hashlib.sha256(f.read()).hexdigest()
                except PermissionError:  # not root: an unreadable file is known by its size and time
                    what = f'{st.st_size} {st.st_mtime_ns}'
            elif stat.S_ISLNK(st.st_mode):
                what = os.readlink(p)
            else:
                what = ''
            seen[os.path.relpath(p, top)] = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), what)
    return seen


# Places. Each makes the hostile thing at path p; the good content is what a regular file
# there would hold. A place that needs permissions to bite says so.
def fifo(p, good):
    os.mkfifo(p)


def directory(p, good):
    os.mkdir(p)
    with open(os.path.join(p, 'keep'), 'wb') as f:
        f.write(good)


def device(p, good):
    os.mknod(p, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # as /dev/null


def sock(p, good):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(p)
    s.close()


def dangling(p, good):
    os.symlink(os.path.join(victims, 'absent-' + os.path.basename(p)), p)


def planted(p, good):
    victim = os.path.join(victims, 'victim-' + os.path.basename(p))
    with open(victim, 'wb') as f:
        f.write(good)
    os.symlink(victim, p)


def planted_temp(p, good):
    # The names a careless writer would use beside its target.
    for suffix in ('.tmp', '.new'):
        planted(p + suffix, good)


def unreadable(p, good):
    with open(p, 'wb') as f:
        f.write(good)
    os.chmod(p, 0)


def read_only(p, good):
    with open(p, 'wb') as f:
        f.write(good)
    os.chmod(p, 0o444)


def regular(p, good):
    with open(p, 'wb') as f:
        f.write(good)
    os.chmod(p, 0o644)


def absent(p, good):
    pass


PLACES = [
    # name, maker, runs as nobody, directory read-only, disk
    ('FIFO', fifo, False, False, None),
    ('directory', directory, False, False, None),
    ('device', device, False, False, None),
    ('socket', sock, False, False, None),
    ('dangling symlink', dangling, False, False, None),
    ('planted symlink', planted, False, False, None),
    ('planted FILE.tmp/.new links', planted_temp, False, False, None),
    ('unreadable file', unreadable, True, False, None),
    ('read-only file, writable dir', read_only, True, False, None),
    ('read-only directory', absent, True, True, None),
    ('full disk', regular, False, False, 'tmpfs'),
    ('file-size limit', regular, False, False, 'fsize'),
]


def expectation(file, place):
    """What the row must show: 'refused' (place untouched), 'written' (the file is made as
    a regular file, what the links point at untouched), 'read' (a link is read through,
    nothing changed), 'failed save' (old file intact, no temporary file), or None (no row)."""
    writes = file not in READ_ONLY_FILES
    if place == 'planted FILE.tmp/.new links':
        return 'written' if file in ('score file', 'shot', 'dump', '--wav', 'debug log', 'printer file') else None
    if place in ('full disk', 'file-size limit'):
        return 'failed save' if writes and file != 'debug log' and file != 'printer file' else (
            'goes on' if writes else None)
    if place == 'planted symlink':
        if file == '--replay':
            return None  # read through like --script, but then it would open a window
        return 'read' if not writes or file == 'score file' else 'refused'
    if place in ('unreadable file', 'read-only file, writable dir', 'read-only directory'):
        if not writes and place != 'unreadable file':
            return None  # a file that is only read is read from these places
        return 'refused'
    return 'refused'


def args_for(spec, target):
    args = []
    for a in spec['args']:
        if a == '@':
            a = target
        elif a.startswith('!'):
            a = script(f'{a[1:]}-{abs(hash(target))}.txt', f'5 {a[1:]} {target}\n10 quit\n')
        args.append(a)
    return args


results = []
failures = []


def row(file, place, outcome, ok, detail=''):
    results.append((file, place, outcome, 'ok' if ok else 'FAIL ' + detail))
    if not ok:
        failures.append(f'{file} / {place}: expected {outcome}: {detail}')


def run_row(n, file, spec, place, make, as_nobody, ro_dir, disk, want):
    d = os.path.join(work, f'row{n}')
    os.mkdir(d)
    if file != 'score file':
        with open(os.path.join(d, 'zvkhis.dat'), 'wb') as f:
            f.write(GOOD_SCORES)  # so the hall of fame has nothing of its own to create
    target = os.path.join(d, spec['name'])
    env = dict(os.environ, **spec.get('env', {}))
    env.pop('COMSPEC', None)
    args = args_for(spec, target)

    if disk == 'tmpfs':
        # The old file, then filler until the disk is full, then the run; all inside a
        # private mount, so the outcome is read there too.
        report = os.path.join(work, f'row{n}.report')
        old = os.path.join(work, f'row{n}.old')
        with open(old, 'wb') as f:
            f.write(spec['good'])
        inner = ('mount -t tmpfs -o size=64k tmpfs "$1" && cp "$2" "$1/$3" && '
                 '{ dd if=/dev/zero of="$1/filler" bs=4096 2>/dev/null; true; } && '
                 'cd "$1" && shift 4 && { "$@"; echo $? > "$R.status"; } && '
                 'cmp -s "$O" "$T" && echo same > "$R.same"; ls -A "$D" > "$R.list"; true')
        env.update(R=report, O=old, T=target, D=d)
        cmd = ['unshare', '-m', 'sh', '-c', inner, 'sh', d, old, spec['name'], 'x', zarvok] + args
        try:
            p = subprocess.run(cmd, env=env, capture_output=True, timeout=TIMEOUT_S)
        except subprocess.TimeoutExpired:
            return row(file, place, want, False, 'hung')
        status = int(open(report + '.status').read())
        same = os.path.exists(report + '.same')
        listing = open(report + '.list').read().split()
        err = p.stderr.decode('latin-1')
        ok = status == 0 or (file == '--wav' and status == 2)
        if want == 'failed save':
            stray = [x for x in listing if x not in (spec['name'], 'filler', 'zvkhis.dat')]
            ok = ok and same and not stray
            return row(file, place, 'old file intact, no temporary file, game goes on', ok,
                       f'status {status}, same {same}, left {stray} {err[-200:]}')
        return row(file, place, 'game goes on', ok, f'status {status} {err[-200:]}')

    try:
        make(target, spec['good'])
    except PermissionError:
        assert place == 'device', place
        return results.append((file, place, want, 'skipped (no right to make a device node here)'))
    if os.path.exists(os.path.join(out, 'help.dump')):
        os.remove(os.path.join(out, 'help.dump'))
    if as_nobody and root:
        for p in [d] + [os.path.join(d, x) for x in os.listdir(d)]:
            os.lchown(p, 65534, 65534)
    if ro_dir:
        os.chmod(d, 0o555)
    else:
        os.chmod(d, 0o755)
    before = snapshot(d), snapshot(victims)

    def limit():
        if disk == 'fsize':
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

    cmd = (DROP if as_nobody else []) + [zarvok] + args
    try:
        p = subprocess.run(cmd, cwd=d, env=env, capture_output=True, timeout=TIMEOUT_S, preexec_fn=limit)
    except subprocess.TimeoutExpired:
        return row(file, place, want, False, 'hung')
    err = p.stderr.decode('latin-1')
    os.chmod(d, 0o755)
    after = snapshot(d), snapshot(victims)
    changed = sorted(k for k in set(before[0]) | set(after[0]) if before[0].get(k) != after[0].get(k))
    victims_same = before[1] == after[1]

    if want == 'refused':
        # The score file speaks only when it is there and cannot be read; a save it may
        # not make is silent.
        says = '' if file == 'score file' and place.startswith('read-only') else spec['says']
        ok = p.returncode == spec['status'] and not changed and victims_same and (says in err)
        if file == 'help file':
            row1 = read_dump(os.path.join(out, 'help.dump')).rows()[0].rstrip()
            ok = ok and row1 == "filevue: file 'readme.zvk' not found"
        outcome = 'refused: ' + ('exit 2 with a message' if spec['status'] == 2 else
                                 'message, place untouched' if says else 'silently, place untouched')
        if file == 'help file':
            outcome = "refused: viewer says 'not found', place untouched"
        if file == 'score file' and says:
            outcome = 'default table, one line on stderr, never saved over'
            ok = ok and err.count(says) == 1
        elif file == 'score file':
            outcome = 'refused silently, place untouched'
        return row(file, place, outcome, ok, f'status {p.returncode}, changed {changed}, '
                                             f'victims same {victims_same}, stderr {err[-300:]!r}')
    if want == 'read':
        ok = p.returncode == (0 if file != '--replay' else p.returncode) and not changed and victims_same
        if file == '--replay':
            ok = ok and 'cannot read script' not in err
        return row(file, place, 'read through the link, nothing changed', ok,
                   f'status {p.returncode}, changed {changed}, victims same {victims_same} {err[-200:]!r}')
    if want == 'written':
        st = os.lstat(target) if os.path.lexists(target) else None
        others = [c for c in changed if c != spec['name']]
        ok = p.returncode == 0 and st is not None and stat.S_ISREG(st.st_mode) and not others and victims_same
        return row(file, place, 'written as a regular file, planted links and their targets untouched', ok,
                   f'status {p.returncode}, changed {changed}, victims same {victims_same} {err[-200:]!r}')
    if want == 'failed save':
        stray = [c for c in changed]
        ok = (p.returncode == 0 or (file == '--wav' and p.returncode == 2)) and not stray
        return row(file, place, 'old file intact, no temporary file, game goes on', ok,
                   f'status {p.returncode}, changed {stray} {err[-200:]!r}')
    ok = p.returncode == 0
    return row(file, place, 'game goes on', ok, f'status {p.returncode} {err[-200:]!r}')


n = 0
for file, spec in FILES.items():
    for place, make, as_nobody, ro_dir, disk in PLACES:
        want = expectation(file, place)
        if want is None:
            continue
        if disk == 'tmpfs' and not MOUNT:
            results.append((file, place, want, 'skipped (no mounting here; the file-size limit row stands in)'))
            continue
        n += 1
        run_row(n, file, spec, place, make, as_nobody, ro_dir, disk, want)

width = [max(len(r[i]) for r in results) for i in range(3)]
for r in results:
    print(f'{r[0]:<{width[0]}}  {r[1]:<{width[1]}}  {r[2]:<{width[2]}}  {r[3]}')
if failures:
    print('\n'.join('FAIL: ' + f for f in failures))
    sys.exit(1)
print(f'hostile_files: ok ({n} rows)')
