"""What the benchmarks share (bench/common.py): `python3 -m unittest discover -s bench/tests`."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402

# Burns about `t` CPU seconds, then writes to both streams.
BURN = ("import sys, time\n"
        "t = float(sys.argv[1]); end = time.process_time() + t\n"
        "while time.process_time() < end: pass\n"
        "sys.stdout.write('out' * 40000); sys.stderr.write('err'); sys.exit(int(sys.argv[2]))\n")


class TimedTest(unittest.TestCase):
    def test_cpu_of_the_whole_tree_and_captured_output(self):
        """The CPU seconds include a grandchild's (cargo's rustc, the build script's compiler),
        and an output larger than a pipe's buffer is captured whole."""
        inner = f"{sys.executable} -c \"$0\" 0.3 0"
        t = common.timed(["sh", "-c", inner, BURN], stdout=common.CAPTURE,
                         stderr=common.CAPTURE)
        self.assertGreaterEqual(t.cpu, 0.25)
        self.assertGreater(t.wall, 0.25)
        self.assertGreater(t.maxrss_kib, 0)
        self.assertEqual((t.returncode, len(t.stdout), t.stderr), (0, 120000, "err"))

    def test_failure(self):
        cmd = [sys.executable, "-c", BURN, "0", "3"]
        with self.assertRaises(subprocess.CalledProcessError) as e:
            common.timed(cmd, stdout=subprocess.DEVNULL, stderr=common.CAPTURE)
        self.assertEqual((e.exception.returncode, e.exception.stderr), (3, "err"))
        t = common.timed(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        self.assertEqual((t.returncode, t.stdout, t.stderr), (3, None, None))

    def test_a_command_past_its_time_is_stopped(self):
        running = common.start([sys.executable, "-c", "import time; time.sleep(30)"])
        t = common.finish(running, check=False, timeout=0.2)
        self.assertLess(t.wall, 10)
        self.assertEqual(t.returncode, -15)

    def test_parallel_commands_are_timed_apart(self):
        running = [common.start([sys.executable, "-c", BURN, str(s), "0"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for s in (0.0, 0.3)]
        idle, busy = map(common.finish, running)
        self.assertLess(idle.cpu, 0.2)
        self.assertGreaterEqual(busy.cpu, 0.25)


class CargoMessagesTest(unittest.TestCase):
    MESSAGES = "\n".join([
        "Compiling something",
        '{"reason":"build-script-executed","package_id":"path+file:///x#other@1.0.0",'
        '"out_dir":"/t/other/out"}',
        '{"reason":"compiler-artifact","target":{"name":"vantor_macros","kind":["proc-macro"]},'
        '"filenames":["/t/debug/deps/libvantor_macros-1.so"]}',
        '{"reason":"compiler-artifact","target":{"name":"vantor","kind":["lib"]},'
        '"filenames":["/t/debug/deps/libvantor-2.rmeta","/t/debug/deps/libvantor-2.rlib"]}',
        '{"reason":"build-finished","success":true}'])

    def test_out_dir_in_each_spelling_of_the_package_id(self):
        for package_id in ("path+file:///w#vantor-macros@0.1.0",
                           "path+file:///src/vantor-macros#0.1.0",
                           "vantor-macros 0.1.0 (path+file:///w)"):
            with self.subTest(package_id):
                messages = common.cargo_messages(self.MESSAGES + '\n{"reason":'
                                                 '"build-script-executed","package_id":"'
                                                 f'{package_id}","out_dir":"/t/ours/out"}}')
                self.assertEqual(common.build_script_out_dir(messages, "vantor-macros"),
                                 "/t/ours/out")
        with self.assertRaises(LookupError):
            common.build_script_out_dir(common.cargo_messages(self.MESSAGES), "vantor-macros")

    def test_artifacts(self):
        messages = common.cargo_messages(self.MESSAGES)
        self.assertEqual(common.artifact(messages, "vantor_macros", kind="proc-macro"),
                         "/t/debug/deps/libvantor_macros-1.so")
        self.assertEqual(common.artifact(messages, "vantor", suffixes=(".so", ".rlib")),
                         "/t/debug/deps/libvantor-2.rlib")
        self.assertIsNone(common.artifact(messages, "vantor", kind="proc-macro"))


if __name__ == "__main__":
    unittest.main()
