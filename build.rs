//! Compiles the C++ core under `src/` into a static archive and links it into the plug-in.
//!
//! The sources are grouped into as many unity translation units as the jobs cargo grants,
//! balanced by their measured compile cost; the units compile as parallel child processes of
//! the host C++ compiler, are archived, and linked together with the C++ runtime library.
//!
//! Every user of the plug-in compiles this script before anything else, in the debug profile,
//! so it is written to keep that compile small: paths are plain strings, every message goes
//! through one of two printing functions, every command argument is a `&str`, and no closures,
//! iterator adaptors, tuples or substring searches instantiate generic `std` code for types of
//! its own (each such instantiation is compiled anew by every user). Measured as cargo compiles
//! it for a path dependency (debug, incremental) on one CPU, mean of 6: 0.455 s before these
//! rules, 0.403 s after (an empty `main` 0.10 s), 523 -> 384 functions in its LLVM IR.

use std::env;
use std::fs;
use std::path::Path;
use std::process::{Child, Command};

/// The optimisation level of the core: one place to tune it.
///
/// Every user pays the compile; every macro call pays the run. Measured on the whole core as
/// one unit (user+sys s, the lowest of 3 runs, load average about 5 on 15 cores) and the
/// instructions per macro call in the core (`bench/cold-build/run-cost/run.sh`: a typical
/// 3-statement `test`, and `test` with two options, two attributes and a return type):
///
/// | g++ 12 | compile s | typical | dearest |
/// |--------|-----------|---------|---------|
/// | -O0    | 1.52      | 91.3k   | 372k    |
/// | -Og    | 1.94      | 38.8k   | 154k    |
/// | -Os    | 2.59      | 37.9k   | 147k    |
/// | -O1    | 2.80      | 36.5k   | 142k    |
/// | -O2    | 3.66      | 32.2k   | 126k    |
///
/// -Og builds 0.9 s faster than -O1 for 6% more instructions per call (the compiler spends
/// about 1.2M instructions on each expanded function, so the difference is 0.2% of it); -O0
/// would save 0.4 s more but run 2.4 times slower, some 5% of the compiler's own work.
///
/// clang's -Og is its -O1, which inlines far more than g++'s: the core compiled in 3.18 s at
/// -O1 and 1.86 s at -O1 -fno-inline-functions (clang 14, lowest of 3), for 32.2k and 38.8k
/// instructions per typical call (-O0: 1.02 s, 86.6k).
const OPT_LEVEL: &str = "-Og";
const OPT_LEVEL_CLANG: &[&str] = &["-O1", "-fno-inline-functions"];
const LIB_NAME: &str = "vantor_core";

/// The compile cost of each source file at `OPT_LEVEL` (its cold regions unoptimised, see
/// `tokens/cold_code.h`), used to balance the units: ms of user+sys time compiling the file
/// alone (g++ 12, the lowest of 3 runs), less 60 ms for the headers that a unit parses once. A
/// file missing here counts by its size, at the table's average of `MS_PER_KB` per 1024 bytes.
const COSTS: &[(&str, u64)] = &[
    ("diagnostics/error.cpp", 70),
    ("entry/args.cpp", 190),
    ("entry/config.cpp", 110),
    ("entry/expand.cpp", 110),
    ("entry/front_ends.cpp", 90),
    ("entry/item_fn.cpp", 120),
    ("entry/lower_case.cpp", 10),
    ("entry/unicode_lower.cpp", 5),
    ("lib/abi.cpp", 120),
    ("lib/macros.cpp", 40),
    ("lib/wire.cpp", 100),
    ("select/clean_pattern.cpp", 50),
    ("select/output_enum.cpp", 40),
    ("syntax/attr.cpp", 150),
    ("syntax/expr.cpp", 220),
    ("syntax/literal.cpp", 150),
    ("syntax/parse.cpp", 130),
    ("syntax/pat.cpp", 170),
    ("syntax/path.cpp", 130),
    ("syntax/quote.cpp", 140),
    ("syntax/signature.cpp", 160),
    ("syntax/type.cpp", 180),
    ("syntax/visibility.cpp", 30),
    ("tokens/lexer.cpp", 180),
    ("tokens/tokens.cpp", 80),
];
const MS_PER_KB: u64 = 12;

/// The most units the core is split into, whatever the jobs cargo grants.
const MAX_UNITS: usize = 2;

/// Sources that the plug-in never calls, left out of its build: the token printer, and the full
/// signature grammar (the plug-in reads the signature of the item, which the compiler has
/// already parsed, as token ranges); both serve the tools and the tests.
const NOT_IN_PLUGIN: &[&str] = &["syntax/signature.cpp", "tokens/printer.cpp"];

#[allow(dead_code)]
fn main() {
    let root = match env::var("CARGO_MANIFEST_DIR") {
        Ok(v) => v,
        Err(_) => fail("CARGO_MANIFEST_DIR is not set", ""),
    };
    build_core(Path::new(&(root + "/src")));
    emit("rerun-if-changed=", "build.rs");
}

/// Prints one `cargo:` instruction.
fn emit(key: &str, value: &str) {
    println!("cargo:{key}{value}");
}

/// Ends the build script with a message that cargo shows.
fn fail(what: &str, detail: &str) -> ! {
    panic!("{what}{detail}")
}

fn env_var(name: &str) -> Option<String> {
    emit("rerun-if-env-changed=", name);
    match env::var(name) {
        Ok(v) if !v.is_empty() => Some(v),
        _ => None,
    }
}

fn required_var(name: &str) -> String {
    match env::var(name) {
        Ok(v) => v,
        Err(_) => fail("cargo did not set ", name),
    }
}

/// A tool variable looked up as build scripts conventionally do: `NAME_<host>` (also with `-`
/// replaced by `_`), then `HOST_NAME`, then `NAME`.
fn host_tool_var(name: &str, host: &str) -> Option<String> {
    let with_host = String::from(name) + "_" + host;
    let candidates = [
        with_host.as_str(),
        &with_host.replace('-', "_"),
        &(String::from("HOST_") + name),
        name,
    ];
    for candidate in candidates {
        if let Some(v) = env_var(candidate) {
            return Some(v);
        }
    }
    None
}

/// The `.cpp` files under `src/<dir>` (`dir` empty or ending in `/`), as paths relative to
/// `src`, in path order.
fn collect_sources(src: &str, dir: &str, out: &mut Vec<String>) {
    let entries = match fs::read_dir(String::from(src) + "/" + dir) {
        Ok(entries) => entries,
        Err(e) => fail_io("cannot read the C++ source directory ", src, &e),
    };
    let mut names: Vec<String> = Vec::new();
    let mut is_dir: Vec<bool> = Vec::new();
    for entry in entries {
        let (name, dir_entry) = match entry {
            Ok(entry) => match (entry.file_name().into_string(), entry.file_type()) {
                (Ok(name), Ok(kind)) => (name, kind.is_dir()),
                _ => continue,
            },
            Err(e) => fail_io("cannot read the C++ source directory ", src, &e),
        };
        // Insertion in path order: a plain loop compiles to less than a generic sort.
        let mut at = names.len();
        while at > 0 && names[at - 1] > name {
            at -= 1;
        }
        names.insert(at, name);
        is_dir.insert(at, dir_entry);
    }
    for i in 0..names.len() {
        let relative = String::from(dir) + &names[i];
        if is_dir[i] {
            collect_sources(src, &(relative + "/"), out);
        } else if relative.ends_with(".cpp") && !is_left_out(&relative) {
            out.push(relative);
        }
    }
}

fn fail_io(what: &str, subject: &str, e: &std::io::Error) -> ! {
    panic!("{what}{subject}: {e}")
}

fn is_left_out(relative: &str) -> bool {
    for name in NOT_IN_PLUGIN {
        if relative == *name {
            return true;
        }
    }
    false
}

fn cost_of(src: &str, relative: &str) -> u64 {
    for (name, cost) in COSTS {
        if relative == *name {
            return *cost;
        }
    }
    match fs::metadata(String::from(src) + "/" + relative) {
        Ok(m) => m.len() * MS_PER_KB / 1024,
        Err(_) => 0,
    }
}

/// Assigns each file to one of `units` groups of similar total cost (costliest first, each
/// to the cheapest group; ties go to the earlier file and the lower group).
fn group_sources(costs: &[u64], units: usize) -> Vec<usize> {
    let unassigned = usize::MAX;
    let mut group_of = vec![unassigned; costs.len()];
    let mut totals = vec![0u64; units];
    for _ in 0..costs.len() {
        let mut costliest = unassigned;
        for i in 0..costs.len() {
            if group_of[i] == unassigned && (costliest == unassigned || costs[i] > costs[costliest])
            {
                costliest = i;
            }
        }
        let mut cheapest = 0;
        for g in 1..units {
            if totals[g] < totals[cheapest] {
                cheapest = g;
            }
        }
        group_of[costliest] = cheapest;
        totals[cheapest] += costs[costliest];
    }
    group_of
}

/// True if `cxx` is clang (its version banner says so).
fn is_clang(cxx: &str) -> bool {
    let banner = match Command::new(cxx).arg("--version").output() {
        Ok(o) => o.stdout,
        Err(_) => return false,
    };
    let word = b"clang";
    let mut at = 0;
    while at + word.len() <= banner.len() {
        if &banner[at..at + word.len()] == word {
            return true;
        }
        at += 1;
    }
    false
}

/// Waits for a child compiler; the failure, if any, is added to `failed`.
fn wait_for(cxx: &str, unit: &str, child: &mut Child, failed: &mut String) {
    let outcome = match child.wait() {
        Ok(status) if status.success() => return,
        Ok(status) => status.to_string(),
        Err(e) => e.to_string(),
    };
    *failed += "\n";
    *failed += cxx;
    *failed += " failed on ";
    *failed += unit;
    *failed += " (";
    *failed += &outcome;
    *failed += ")";
}

pub fn build_core(src: &Path) {
    let src = match src.to_str() {
        Some(s) => s,
        None => fail("the C++ source path is not UTF-8", ""),
    };
    let out_dir = required_var("OUT_DIR");
    let host = required_var("HOST");
    let cxx = host_tool_var("CXX", &host).unwrap_or(String::from("c++"));
    let ar = host_tool_var("AR", &host).unwrap_or(String::from("ar"));
    let extra_flags = host_tool_var("CXXFLAGS", &host).unwrap_or_default();
    let jobs = match env_var("NUM_JOBS").map(|n| n.parse::<usize>()) {
        Some(Ok(n)) if n > MAX_UNITS => MAX_UNITS,
        Some(Ok(n)) if n > 0 => n,
        _ => 1,
    };
    emit("rerun-if-changed=", src);

    let clang = is_clang(&cxx);
    let mut files = Vec::new();
    collect_sources(src, "", &mut files);
    if files.is_empty() {
        fail("no C++ sources under ", src);
    }
    let mut costs = Vec::new();
    for file in &files {
        costs.push(cost_of(src, file));
    }

    // One child compiler per unit, all running at once; the compiler's own messages go to
    // this script's stderr, which cargo shows when the build fails.
    let mut children: Vec<Child> = Vec::new();
    let mut units: Vec<String> = Vec::new();
    let mut objects: Vec<String> = Vec::new();
    let group_of = group_sources(&costs, jobs);
    for group in 0..jobs {
        // Each unit includes its files in path order.
        let mut text = String::new();
        for i in 0..files.len() {
            if group_of[i] == group {
                text += "#include \"";
                text += src;
                text += "/";
                text += &files[i];
                text += "\"\n";
            }
        }
        if text.is_empty() {
            continue;
        }
        let stem = out_dir.clone() + "/vantor_unity_" + &group.to_string();
        let unit = stem.clone() + ".cpp";
        let object = stem + ".o";
        if let Err(e) = fs::write(&unit, text) {
            fail_io("cannot write ", &unit, &e);
        }
        let mut command = Command::new(&cxx);
        for flag in ["-std=c++20", "-fPIC", "-fvisibility=hidden", "-I", src] {
            command.arg(flag);
        }
        if clang {
            for flag in OPT_LEVEL_CLANG {
                command.arg(flag);
            }
        } else {
            command.arg(OPT_LEVEL);
        }
        for flag in extra_flags.split_whitespace() {
            command.arg(flag);
        }
        for arg in ["-c", unit.as_str(), "-o", object.as_str()] {
            command.arg(arg);
        }
        match command.spawn() {
            Ok(child) => children.push(child),
            Err(e) => fail_io("cannot run the C++ compiler ", &cxx, &e),
        }
        units.push(unit);
        objects.push(object);
    }
    let mut failed = String::new();
    for i in 0..children.len() {
        wait_for(&cxx, &units[i], &mut children[i], &mut failed);
    }
    if !failed.is_empty() {
        fail("compiling the C++ core failed:", &failed);
    }

    let archive = out_dir.clone() + "/lib" + LIB_NAME + ".a";
    let _ = fs::remove_file(&archive);
    let mut archiver = Command::new(&ar);
    archiver.arg("crs").arg(&archive);
    for object in &objects {
        archiver.arg(object);
    }
    match archiver.status() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(
            "archiving the C++ core failed: ",
            &(ar.clone() + " crs: " + &s.to_string()),
        ),
        Err(e) => fail_io("cannot run the archiver ", &ar, &e),
    }

    emit("rustc-link-search=native=", &out_dir);
    emit("rustc-link-lib=static=", LIB_NAME);
    let macos = match env::var("CARGO_CFG_TARGET_OS") {
        Ok(os) => os == "macos",
        Err(_) => false,
    };
    if macos && clang {
        emit("rustc-link-lib=", "c++");
    } else if let Some(dir) = static_runtime_dir(&cxx) {
        // The C++ runtime goes into the plug-in itself: the compiler does not load a shared
        // one, and loading it for the plug-in cost every compilation about 3M instructions.
        // Only the plug-in's own entry points are exported, so nothing of it is visible.
        emit("rustc-link-search=native=", &dir);
        emit("rustc-link-lib=static=", "stdc++");
    } else {
        emit("rustc-link-lib=", "stdc++");
    }
}

/// The folder of the compiler's static `libstdc++.a`, if it has one.
fn static_runtime_dir(cxx: &str) -> Option<String> {
    let out = Command::new(cxx).arg("-print-file-name=libstdc++.a").output().ok()?;
    let path = String::from_utf8(out.stdout).ok()?;
    let path = Path::new(path.trim());
    // A compiler without the file prints its bare name back.
    if !out.status.success() || !path.is_absolute() || !path.is_file() {
        return None;
    }
    Some(path.parent()?.to_str()?.to_string())
}
