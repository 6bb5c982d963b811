#!/usr/bin/env python3
"""The build plan that vantor-macros' build script writes to `$OUT_DIR/vantor-core-plan.txt`:
the compiler it ran, the compiler family, each unit with its level, sources and compile command,
and the archiver's command. Tab-separated records, one per line:

  family    clang|gnu|msvc
  compiler  the compiler's argv words as run, a wrapper first if any
  unit      NAME  LEVEL (as cargo spells it: 0, 1, 2, 3, s, z)
  source    PATH relative to src/ (one per source of the preceding unit, in inclusion order)
  command   the unit's whole compile argv
  archive   the archiver's whole argv
  wrapper   WORD: the compiler's first word, when that is a wrapper (a cache or distributor)
  level-flag  LEVEL FLAG: the compiler's flag for one of cargo's levels (one per level)

Records are read by their first field; other kinds are skipped, so the build script may add
more.

The benchmarks read it instead of the build script's code. As a command:

  plan.py build [--target DIR]   builds vantor-macros with cargo (dev profile; CXX and cargo's
                                 variables pass through) and prints the path of its plan
  plan.py show PLAN              the plan in one line
  plan.py compiler PLAN          the compiler's words without the wrapper
  plan.py objects PLAN --out DIR [--all-at LEVEL] [--flag F]...
      compiles every unit again as the plan says (the wrapper left out) into DIR and prints the
      objects' paths in archive order; --all-at puts every unit at LEVEL, --flag adds F to each
"""
import argparse
import os
import subprocess
import sys

import common

PLAN_NAME = "vantor-core-plan.txt"
FAMILIES = ("clang", "gnu", "msvc")
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c++", ".C")
HERE = common.BENCH
ROOT = common.ROOT


class PlanError(Exception):
    pass


class Unit:
    def __init__(self, name, level):
        self.name = name
        self.level = level
        self.sources = []
        self.command = None


class Plan:
    def __init__(self, path):
        self.path = path
        self.family = None
        self.compiler = None
        self.wrapper = None  # the compiler's first word, when that is a wrapper
        self.level_flags = {}
        self.units = []
        self.archive = None

    def bare_compiler(self):
        return self.compiler[1:] if self.wrapper else list(self.compiler)

    def in_archive_order(self):
        """The units in the order of their objects in the archiver's command (the order that
        decides which copy of an inline function the linker keeps); units whose object the
        archive does not name come last, in plan order."""
        position = {a: i for i, a in enumerate(self.archive)}
        return sorted(self.units,
                      key=lambda u: position.get(output_of(u.command, self.family), len(position)))

    def describe(self):
        units = "; ".join(f"{u.name} at {u.level} ({len(u.sources)} sources)" for u in self.units)
        wrapper = f", through {self.wrapper}" if self.wrapper else ""
        return f"{' '.join(self.bare_compiler())} ({self.family}{wrapper}): {units}"


def missing_plan_message(path):
    return (f"no build plan at {path}: the build script that ran writes none (an older build "
            f"script?); the benchmarks of the C++ core read the plan that it carried out")


def read_plan(path):
    """The plan at `path`; PlanError, naming the file and line, if it is missing or malformed.
    Record kinds other than the six above are skipped."""
    if not os.path.isfile(path):
        raise PlanError(missing_plan_message(path))
    plan = Plan(path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        kind, *fields = line.split("\t")

        def bad(why):
            return PlanError(f"{path}:{number}: {why}: {line!r}")

        if kind in ("family", "compiler", "archive", "wrapper"):
            if getattr(plan, kind) is not None:
                raise bad(f"a second `{kind}` record")
            if not fields or not all(fields):
                raise bad(f"`{kind}` with no value or an empty field")
        if kind == "family":
            if len(fields) != 1 or fields[0] not in FAMILIES:
                raise bad(f"the family is one of {', '.join(FAMILIES)}")
            plan.family = fields[0]
        elif kind == "compiler":
            plan.compiler = fields
        elif kind == "archive":
            plan.archive = fields
        elif kind == "wrapper":
            if len(fields) != 1:
                raise bad("a wrapper is one word")
            plan.wrapper = fields[0]
        elif kind == "level-flag":
            if len(fields) != 2 or not all(fields):
                raise bad("a level flag has a level and a flag")
            if fields[0] in plan.level_flags:
                raise bad(f"a second flag for level {fields[0]}")
            plan.level_flags[fields[0]] = fields[1]
        elif kind == "unit":
            if len(fields) != 2 or not all(fields):
                raise bad("a unit has a name and a level")
            if any(u.name == fields[0] for u in plan.units):
                raise bad("a second unit of this name")
            plan.units.append(Unit(*fields))
        elif kind in ("source", "command"):
            if not plan.units:
                raise bad(f"`{kind}` before any unit")
            unit = plan.units[-1]
            if kind == "source":
                if len(fields) != 1 or not fields[0]:
                    raise bad("a source is one path")
                unit.sources.append(fields[0])
            else:
                if unit.command is not None:
                    raise bad(f"a second command for unit {unit.name}")
                if len(fields) < 2:
                    raise bad("a command is a compiler and its arguments")
                unit.command = fields
    for kind in ("family", "compiler", "archive"):
        if getattr(plan, kind) is None:
            raise PlanError(f"{path}: no `{kind}` record")
    if not plan.units:
        raise PlanError(f"{path}: no unit")
    if plan.wrapper is not None and (len(plan.compiler) < 2 or plan.compiler[0] != plan.wrapper):
        raise PlanError(f"{path}: the wrapper {plan.wrapper} is not the first of the "
                        f"compiler's words {' '.join(plan.compiler)}")
    for u in plan.units:
        if not u.sources:
            raise PlanError(f"{path}: unit {u.name} has no source")
        if u.command is None:
            raise PlanError(f"{path}: unit {u.name} has no command")
        if u.command[:len(plan.compiler)] != plan.compiler:
            raise PlanError(f"{path}: the command of unit {u.name} does not start with the "
                            f"compiler {' '.join(plan.compiler)}")
        output_of(u.command, plan.family)  # fails if there is none
    return plan


def output_index(command, family):
    """(index, prefix) of the argument that names the object: `-o PATH` or `-oPATH`, or MSVC's
    `/FoPATH` and `-FoPATH`."""
    for i, a in enumerate(command):
        if family == "msvc":
            if a[:3] in ("/Fo", "-Fo"):
                return i, a[:3]
        elif a == "-o" and i + 1 < len(command):
            return i + 1, ""
        elif a.startswith("-o") and len(a) > 2:
            return i, "-o"
    raise PlanError(f"no output argument in {' '.join(command)}")


def output_of(command, family):
    i, prefix = output_index(command, family)
    return command[i][len(prefix):]


def level_flag(plan, level):
    """The compiler's flag for cargo's `level`, as the plan names it."""
    if level not in plan.level_flags:
        raise PlanError(f"{plan.path}: no flag for level {level!r} (the plan names "
                        f"{', '.join(sorted(plan.level_flags)) or 'none'})")
    return plan.level_flags[level]


def replay_command(plan, unit, obj, level=None, extra=(), source=None):
    """The unit's command without the wrapper, writing `obj`; with `level`, its level flags
    replaced by that level's; `extra` flags before the source; `source` in place of its own."""
    cmd = list(unit.command)
    i, prefix = output_index(cmd, plan.family)
    cmd[i] = prefix + obj
    if plan.wrapper:
        cmd = cmd[1:]
    head = len(plan.bare_compiler())
    if level is not None:
        flags = set(plan.level_flags.values())
        cmd = cmd[:head] + [level_flag(plan, level)] + [a for a in cmd[head:] if a not in flags]
    src = source_index(cmd)
    if source is not None:
        cmd[src] = source
    return cmd[:src] + list(extra) + cmd[src:]


def source_index(cmd):
    """The index of the compiled file: the last argument with a C++ source suffix."""
    for i in range(len(cmd) - 1, 0, -1):
        if cmd[i].endswith(SOURCE_SUFFIXES):
            return i
    raise PlanError(f"no C++ source in {' '.join(cmd)}")


def plan_in(out_dir):
    return read_plan(os.path.join(out_dir, PLAN_NAME))


def plan_of_build(cargo_output, package="vantor-macros"):
    """The plan of the build whose `cargo --message-format=json` output this is."""
    try:
        return plan_in(common.build_script_out_dir(common.cargo_messages(cargo_output), package))
    except LookupError as e:
        raise PlanError(str(e)) from None


def build_plugin(target_dir, env=None, root=ROOT):
    """Builds vantor-macros (dev profile, as a user's cargo does) and returns its plan."""
    p = subprocess.run(["cargo", "build", "--offline", "-q", "-j4", "-p", "vantor-macros",
                        "--manifest-path", os.path.join(root, "Cargo.toml"), "--target-dir",
                        target_dir, "--message-format=json"], env=common.build_env(env),
                       stdout=subprocess.PIPE, text=True, check=True)
    return plan_of_build(p.stdout)


def compile_objects(plan, out, level=None, extra=(), cwd=ROOT):
    """Compiles every unit as the plan says into `out`; the objects in archive order."""
    os.makedirs(out, exist_ok=True)
    objects = []
    for u in plan.in_archive_order():
        obj = os.path.join(out, f"{u.name}.o")
        subprocess.run(replay_command(plan, u, obj, level, extra), cwd=cwd, check=True)
        objects.append(obj)
    return objects


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="what", required=True)
    build = sub.add_parser("build")
    build.add_argument("--target", default=os.path.join(HERE, "out", "plan-target"))
    for name in ("show", "compiler"):
        sub.add_parser(name).add_argument("plan")
    objs = sub.add_parser("objects")
    objs.add_argument("plan")
    objs.add_argument("--out", required=True)
    objs.add_argument("--all-at", metavar="LEVEL")
    objs.add_argument("--flag", action="append", default=[])
    a = ap.parse_args()
    try:
        if a.what == "build":
            print(build_plugin(os.path.abspath(a.target)).path)
            return 0
        p = read_plan(a.plan)
        if a.what == "show":
            print(p.describe())
        elif a.what == "compiler":
            print(" ".join(p.bare_compiler()))
        else:
            for o in compile_objects(p, os.path.abspath(a.out), a.all_at, a.flag):
                print(o)
    except PlanError as e:
        print(f"plan.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
