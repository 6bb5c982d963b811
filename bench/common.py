"""What the benchmarks share: the machine's load, the rotating order of alternating runs, a
command's CPU seconds, cargo's JSON messages, cold builds, builds against a baseline revision,
and rustc's expansion command.

A harness puts bench/ on `sys.path` once and imports this module (and `plan`, and
`expansion.gen`) by name.
"""
import json
import os
import shutil
import subprocess
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
# The Debian crate sources that bench/.cargo/config.toml puts in place of the registry.
REGISTRY = "/usr/share/cargo/registry"
# Asks `start` to keep a stream in a file and hand it back as text.
CAPTURE = "capture"


def loadavg():
    """The 1, 5 and 15 minute load averages, as one string."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def rotated(items, r):
    """`items` started at position r (mod its length): run r of an alternating benchmark, so
    that no variant always runs first or after the same one."""
    k = r % len(items)
    return items[k:] + items[:k]


def build_env(base=None):
    """The environment of a benchmark's cargo (`base`, or this process's): CARGO_INCREMENTAL=0,
    since cargo would compile a path dependency incrementally, which a user who takes it from
    a registry never pays."""
    return dict(os.environ if base is None else base, CARGO_INCREMENTAL="0")


class Timed:
    """A finished command: wall seconds, user and system seconds of it and of every process it
    waited for (as `wait4` reports them), its peak resident set in KiB (of the largest process),
    its exit code and its captured output (None where not captured)."""

    def __init__(self, wall, usage, returncode, stdout, stderr):
        self.wall = wall
        self.returncode = returncode
        self.user = usage.ru_utime
        self.sys = usage.ru_stime
        self.maxrss_kib = usage.ru_maxrss
        self.stdout, self.stderr = stdout, stderr

    @property
    def cpu(self):
        return self.user + self.sys


class Running:
    def __init__(self, cmd, cwd, env, stdout, stderr):
        self.cmd = cmd
        self.files = {}
        streams = {}
        for name, how in (("stdout", stdout), ("stderr", stderr)):
            if how == CAPTURE:
                self.files[name] = streams[name] = tempfile.TemporaryFile()
            else:
                streams[name] = how
        self.t0 = time.perf_counter()
        self.proc = subprocess.Popen(cmd, cwd=cwd, env=env, **streams)


def start(cmd, cwd=None, env=None, stdout=None, stderr=None):
    """Starts `cmd`; each stream is inherited (None), `subprocess.DEVNULL`, or CAPTURE (kept in
    a file, so that a large output cannot block the command)."""
    return Running(cmd, cwd, env, stdout, stderr)


def finish(running, check=True, timeout=None):
    """Waits for a started command: its Timed. With `check`, a failure raises
    CalledProcessError carrying what was captured; after `timeout` seconds the command is
    sent SIGTERM and waited for."""
    deadline = None if timeout is None else time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(running.proc.pid, 0 if deadline is None else os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            running.proc.terminate()
            deadline = None
        else:
            time.sleep(0.02)
    wall = time.perf_counter() - running.t0
    code = os.waitstatus_to_exitcode(status)
    running.proc.returncode = code
    text = {}
    for name, f in running.files.items():
        f.seek(0)
        text[name] = f.read().decode(errors="replace")
        f.close()
    if check and code != 0:
        raise subprocess.CalledProcessError(code, running.cmd, text.get("stdout"),
                                            text.get("stderr"))
    return Timed(wall, usage, code, text.get("stdout"), text.get("stderr"))


def timed(cmd, cwd=None, env=None, stdout=None, stderr=None, check=True):
    """Runs `cmd` to its end: its Timed."""
    return finish(start(cmd, cwd, env, stdout, stderr), check)


def cargo_messages(output):
    """The JSON messages in the output of `cargo ... --message-format=json`."""
    return [json.loads(line) for line in output.splitlines() if line.startswith("{")]


def is_package(package_id, package):
    """Whether a message's package id names `package`: `NAME VERSION (SOURCE)` in older
    cargos, `SOURCE#NAME@VERSION` in newer ones, or `SOURCE#VERSION` when the source's folder
    bears the package's name."""
    return f"#{package}@" in package_id or package_id.startswith(package + " ") or \
        f"/{package}#" in package_id


def build_script_out_dir(messages, package):
    """The OUT_DIR of `package`'s build script."""
    for msg in messages:
        if msg.get("reason") == "build-script-executed" and is_package(msg["package_id"],
                                                                       package):
            return msg["out_dir"]
    raise LookupError(f"cargo ran no build script of {package}")


def artifact(messages, target, kind=None, suffixes=None):
    """The first file cargo built for the target named `target` (of `kind`, e.g. proc-macro;
    ending in one of `suffixes`), or None."""
    for msg in messages:
        if msg.get("reason") != "compiler-artifact" or msg["target"]["name"] != target:
            continue
        if kind and kind not in msg["target"]["kind"]:
            continue
        for f in msg["filenames"]:
            if suffixes is None or f.endswith(suffixes):
                return f
    return None


def revision():
    """The work tree's short commit hash."""
    return subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def cold_build(program_dir, jobs, target, profile="dev", env=None):
    """`cargo build` of the program from an empty target directory: its Timed."""
    shutil.rmtree(target, ignore_errors=True)
    cmd = ["cargo", "build", "--offline", "-q", f"-j{jobs}", "--target-dir", target]
    if profile == "release":
        cmd.append("--release")
    return timed(cmd, cwd=program_dir, env=build_env() if env is None else env)


# ---- A baseline: the same programs against another copy of vantor-macros ----

def export_package(revision_or_dir, out):
    """A package folder for a revision: the folder itself, or a git revision exported under
    `out`."""
    if os.path.isdir(revision_or_dir):
        return os.path.abspath(revision_or_dir)
    package = os.path.join(out, "baseline-package")
    shutil.rmtree(package, ignore_errors=True)
    os.makedirs(package)
    archive = subprocess.run(["git", "-C", ROOT, "archive", revision_or_dir],
                             stdout=subprocess.PIPE, check=True).stdout
    subprocess.run(["tar", "-x", "-C", package], input=archive, check=True)
    return package


def rebased_program(program_dir, package, out):
    """A copy under `out` of a program folder of bench/cold-build, with its plug-in dependency
    pointing at `package`."""
    name = os.path.basename(program_dir)
    program = os.path.join(out, "baseline-" + name)
    shutil.rmtree(program, ignore_errors=True)
    shutil.copytree(program_dir, program, ignore=shutil.ignore_patterns("target"))
    manifest = os.path.join(program, "Cargo.toml")
    with open(manifest) as f:
        text = f.read()
    text = text.replace('path = "../../.."', f'path = "{package}"')
    text = text.replace('path = "../../standin/', f'path = "{os.path.join(BENCH, "standin")}/')
    with open(manifest, "w") as f:
        f.write(text)
    return program


def place_cargo_config(out):
    """The copies under `out` take their registry sources from the same directory source as
    the programs under bench/, wherever `out` is."""
    if os.path.commonpath([out, BENCH]) != BENCH:
        os.makedirs(os.path.join(out, ".cargo"), exist_ok=True)
        shutil.copy(os.path.join(BENCH, ".cargo", "config.toml"),
                    os.path.join(out, ".cargo", "config.toml"))


# ---- rustc's expansion of a generated crate ----

def expand_env():
    """-Zunpretty needs the nightly switch on a stable rustc."""
    return dict(os.environ, RUSTC_BOOTSTRAP="1")


def rustc_expand(src, externs, extra=()):
    return ["rustc", "--edition", "2021", "--test", "-Zunpretty=expanded", *extra, *externs, src]


def expand_once(src, externs):
    """The expanded text of `src`; SystemExit with rustc's messages if it fails."""
    p = subprocess.run(rustc_expand(src, externs), env=expand_env(), text=True,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise SystemExit(f"expansion of {src} failed:\n{p.stderr[:4000]}")
    return p.stdout
