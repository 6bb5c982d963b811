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
        self.assertEqual(p.wrapper(), "sccache")
        self.assertEqual(p.bare_compiler(), ["clang++"])
        self.assertEqual([(u.name, u.level, u.sources) for u in p.units],
                         [("core", "0", ["entry/expand.cpp", "lib/abi.cpp"]),
                          ("hot", "1", ["tokens/lexer.cpp"])])
        # The archive names the hot unit's object first; `-oPATH` counts as an output too.
        self.assertEqual([u.name for u in p.in_archive_order()], ["hot", "core"])
        self.assertEqual(p.archive[:2], ["ar", "crsD"])

    def test_unknown_records_and_blank_lines_are_skipped(self):
        with tempfile.TemporaryDirectory() as tmp:
            lines = sample_lines()
            lines[3:3] = ["", "flags\t-Wall"]
            p = plan.read_plan(written(tmp, lines))
            self.assertEqual(p.units[0].sources, ["entry/expand.cpp", "lib/abi.cpp"])

    def test_malformed(self):
        lines = sample_lines()
        unit_at = lines.index("unit\thot\t1")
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
            ("no archive", lines[:-1], "no `archive` record"),
            ("no unit", [lines[0], lines[1], lines[-1]], "no unit"),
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

    def test_out_dir_of_cargo_messages(self):
        messages = "\n".join([
            '{"reason":"build-script-executed","package_id":"path+file:///x#other@1.0.0",'
            '"out_dir":"/t/other/out"}',
            '{"reason":"build-script-executed","package_id":"path+file:///w#vantor-macros@0.1.0",'
            '"out_dir":"/t/ours/out"}',
            '{"reason":"build-finished","success":true}'])
        self.assertEqual(plan.out_dir_of(messages), "/t/ours/out")
        self.assertRaises(plan.PlanError, plan.out_dir_of, messages.splitlines()[0])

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
            lines.append("archive\tar\tcrs\tlib.a\tplanned-b.o\tplanned-a.o")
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
