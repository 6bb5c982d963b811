"""The build-plan reader of the benchmarks (bench/plan.py): `python3 -m unittest discover
bench/tests`."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import plan  # noqa: E402

SAMPLE = os.path.join(HERE, "sample-plan.txt")


def sample_lines():
    with open(SAMPLE) as f:
        return f.read().splitlines()


def written(tmp, lines):
    path = os.path.join(tmp, plan.PLAN_NAME)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


class ReadTest(unittest.TestCase):
    def test_sample(self):
        p = plan.read_plan(SAMPLE)
        self.assertEqual(p.family, "clang")
        self.assertEqual(p.wrapper, "sccache")
        self.assertEqual(p.bare_compiler(), ["clang++"])
        self.assertEqual([(u.name, u.level, u.sources) for u in p.units],
                         [("core", "0", ["entry/expand.cpp", "lib/abi.cpp"]),
                          ("hot", "1", ["tokens/lexer.cpp"])])
        # The archive names the hot unit's object first; `-oPATH` counts as an output too.
        self.assertEqual([u.name for u in p.in_archive_order()], ["hot", "core"])
        self.assertEqual(p.archive[:2], ["ar", "crsD"])
        self.assertEqual(p.level_flags, {"0": "-O0", "1": "-O1", "2": "-O2", "z": "-Oz"})

    def test_no_wrapper_record_means_none(self):
        """The first word is a wrapper only when the plan says so, whatever its name."""
        with tempfile.TemporaryDirectory() as tmp:
            lines = [line for line in sample_lines() if not line.startswith("wrapper")]
            p = plan.read_plan(written(tmp, lines))
            self.assertIsNone(p.wrapper)
            self.assertEqual(p.bare_compiler(), ["sccache", "clang++"])

    def test_unknown_records_and_blank_lines_are_skipped(self):
        with tempfile.TemporaryDirectory() as tmp:
            lines = sample_lines()
            lines[3:3] = ["", "flags\t-Wall"]
            p = plan.read_plan(written(tmp, lines))
            self.assertEqual(p.units[0].sources, ["entry/expand.cpp", "lib/abi.cpp"])

    def test_malformed(self):
        lines = sample_lines()
        unit_at = lines.index("unit\thot\t1")
        archive_at = next(i for i, line in enumerate(lines) if line.startswith("archive"))
        cases = [
            ("source before unit", [lines[3]] + lines, "`source` before any unit"),
            ("unknown family", ["family\ticc"] + lines[1:], "the family is one of"),
            ("second family", lines + ["family\tgnu"], "a second `family`"),
            ("second command", lines[:unit_at] + [lines[5]] + lines[unit_at:],
             "a second command for unit core"),
            ("unit without command", lines[:5] + lines[6:], "unit core has no command"),
            ("unit without source", lines[:3] + lines[5:], "unit core has no source"),
            ("unit without level", lines[:2] + ["unit\tcore"] + lines[3:],
             "a unit has a name and a level"),
            ("duplicate unit", lines[:unit_at] + ["unit\tcore\t1"] + lines[unit_at + 1:],
             "a second unit of this name"),
            ("command of another compiler",
             lines[:5] + [lines[5].replace("sccache\tclang++", "g++")] + lines[6:],
             "does not start with the compiler"),
            ("no output", lines[:5] + [lines[5].split("\t-o\t")[0]] + lines[6:],
             "no output argument"),
            ("no archive", lines[:archive_at] + lines[archive_at + 1:], "no `archive` record"),
            ("no unit", lines[:2] + lines[archive_at:], "no unit"),
            ("second wrapper", lines + ["wrapper\tclang++"], "a second `wrapper`"),
            ("wrapper of another compiler",
             [line for line in lines if not line.startswith("wrapper")] + ["wrapper\tccache"],
             "the wrapper ccache is not the first of the compiler's words"),
            ("level flag without flag", lines + ["level-flag\t3"],
             "a level flag has a level and a flag"),
            ("second flag for a level", lines + ["level-flag\t0\t-O1"],
             "a second flag for level 0"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for name, text, message in cases:
                with self.subTest(name):
                    with self.assertRaises(plan.PlanError) as e:
                        plan.read_plan(written(tmp, text))
                    self.assertIn(message, str(e.exception))

    def test_missing_plan_names_the_cause(self):
        with tempfile.TemporaryDirectory() as tmp:
            with self.assertRaises(plan.PlanError) as e:
                plan.plan_in(tmp)
            self.assertIn("writes none", str(e.exception))
            self.assertIn(os.path.join(tmp, plan.PLAN_NAME), str(e.exception))


class ReplayTest(unittest.TestCase):
    def test_commands(self):
        p = plan.read_plan(SAMPLE)
        core, hot = p.units
        self.assertEqual(plan.replay_command(p, core, "/tmp/x.o"),
                         ["clang++", "-std=c++20", "-O0", "-fno-exceptions", "-fPIC", "-I",
                          "/pkg/src", "-c", "/out/vantor_core.cpp", "-o", "/tmp/x.o"])
        self.assertEqual(plan.replay_command(p, hot, "/tmp/y.o", level="2", extra=["-DX"],
                                             source="/pkg/src/tokens/lexer.cpp"),
                         ["clang++", "-O2", "-std=c++20", "-fPIC", "-c", "-DX",
                          "/pkg/src/tokens/lexer.cpp", "-o/tmp/y.o"])
        # The level's flag is the plan's (clang's -Oz), and only the plan's level flags go.
        self.assertEqual(plan.replay_command(p, core, "/tmp/x.o", level="z")[:4],
                         ["clang++", "-Oz", "-std=c++20", "-fno-exceptions"])
        with self.assertRaises(plan.PlanError) as e:
            plan.replay_command(p, core, "/tmp/x.o", level="3")
        self.assertIn("no flag for level '3' (the plan names 0, 1, 2, z)", str(e.exception))

    def test_plan_of_a_cargo_build(self):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copy(SAMPLE, os.path.join(tmp, plan.PLAN_NAME))
            messages = "\n".join([
                '{"reason":"build-script-executed","package_id":"path+file:///x#other@1.0.0",'
                '"out_dir":"/nowhere"}',
                '{"reason":"build-script-executed","package_id":'
                f'"path+file:///w#vantor-macros@0.1.0","out_dir":"{tmp}"}}'])
            self.assertEqual(plan.plan_of_build(messages).wrapper, "sccache")
            with self.assertRaises(plan.PlanError) as e:
                plan.plan_of_build(messages.splitlines()[0])
            self.assertIn("cargo ran no build script of vantor-macros", str(e.exception))

    @unittest.skipUnless(shutil.which("c++"), "no C++ compiler")
    def test_compile_objects(self):
        """The units are compiled again into the given folder, in archive order, at the level
        asked for; the plan's own object paths stay untouched."""
        with tempfile.TemporaryDirectory() as tmp:
            for name, text in (("a.cpp", "int a() { return 1; }\n"),
                               ("b.cpp", "int b() { return 2; }\n")):
                with open(os.path.join(tmp, name), "w") as f:
                    f.write(text)
            lines = ["family\tgnu", "compiler\tc++"]
            for name in ("a", "b"):
                lines += [f"unit\t{name}\t0", f"source\t{name}.cpp",
                          f"command\tc++\t-O0\t-c\t{name}.cpp\t-o\tplanned-{name}.o"]
            lines += ["archive\tar\tcrs\tlib.a\tplanned-b.o\tplanned-a.o", "level-flag\t2\t-O2",
                      "level-flag\t0\t-O0"]
            p = plan.read_plan(written(tmp, lines))
            out = os.path.join(tmp, "replayed")
            objects = plan.compile_objects(p, out, level="2", extra=["-DUNUSED"], cwd=tmp)
            self.assertEqual(objects, [os.path.join(out, "b.o"), os.path.join(out, "a.o")])
            self.assertTrue(all(os.path.getsize(o) > 0 for o in objects))
            self.assertFalse(any(n.startswith("planned") for n in os.listdir(tmp)))
            symbols = subprocess.run(["nm", objects[0]], stdout=subprocess.PIPE, text=True,
                                     check=True).stdout
            self.assertIn("_Z1bv", symbols)


if __name__ == "__main__":
    unittest.main()
