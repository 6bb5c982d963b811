//! What is compiled: every `.cpp` under `src/`, grouped into the fixed unity units, and the plan
//! file that records what the build carried out.

use std::fs;

use super::commands::{tool_command, Cmd};
use super::tools::{Toolchain, CLANG_CHECK};

/// The plan file in `OUT_DIR`, which the benchmarks read.
pub const PLAN_FILE: &str = "vantor-core-plan.txt";

/// The translation units, in archive order, each with the folders whose sources it includes
/// (`""`: every source that no earlier unit takes), all at the profile's level. The job count
/// only bounds how many compile at once, so the bits never depend on it. Two units of about the
/// same size, the syntax library and the rest: with a second job free (most builds) g++ takes
/// less wall time than for one unit, for a little more CPU (bench/results.md).
///
/// Unity builds are safe because each source keeps its private helpers in a namespace named
/// after its file (`<file>_detail`), never in an anonymous namespace, so no two sources' helpers
/// can clash in one unit.
pub const UNITS: &[(&str, &[&str])] = &[("vantor_syntax", &["syntax"]), ("vantor_core", &[""])];

/// Checks that every file of `files` (the `.cpp` files under `src/`) is in a unit and that no
/// unit is left empty, so that a change of the folders cannot drop a file or leave a unit
/// behind.
pub fn check_units(files: &[String], units: &[(&str, &[&str])]) -> Result<(), String> {
    for file in files {
        if unit_of(file, units).is_none() {
            return Err(format!(
                "no unit of UNITS in build_script/plan.rs takes `{file}`"
            ));
        }
    }
    for u in 0..units.len() {
        if unit_sources(files, units, u).is_empty() {
            return Err(format!(
                "the unit `{}` of UNITS in build_script/plan.rs has no source",
                units[u].0
            ));
        }
    }
    Ok(())
}

/// The sources of unit `u` of `units`: the files of `files` it is the first unit to hold, in
/// path order.
pub fn unit_sources(files: &[String], units: &[(&str, &[&str])], u: usize) -> Vec<String> {
    let mut sources = Vec::new();
    for file in files {
        if unit_of(file, units) == Some(u) {
            sources.push(file.clone());
        }
    }
    sources
}

/// The first unit of `units` whose folders hold `file`.
fn unit_of(file: &str, units: &[(&str, &[&str])]) -> Option<usize> {
    for u in 0..units.len() {
        for folder in units[u].1 {
            if file.starts_with(folder) {
                return Some(u);
            }
        }
    }
    None
}

/// The text of a unit: an include of each of its sources, found through the include path
/// (`-I src`), so that the text does not depend on where the package lies. A trial of clang++
/// starts with its check.
pub fn unit_text(sources: &[String], trial: bool) -> String {
    let mut text = String::new();
    if trial {
        text += CLANG_CHECK;
    }
    for source in sources {
        text += "#include \"";
        text += source;
        text += "\"\n";
    }
    text
}

/// The `.cpp` and `.h` files under `src`, as paths relative to it, in path order.
pub struct Files {
    pub sources: Vec<String>,
    pub headers: Vec<String>,
}

pub fn collect_files(src: &str) -> Files {
    let mut files = Files {
        sources: Vec::new(),
        headers: Vec::new(),
    };
    collect_dir(src, "", &mut files);
    files
}

/// Adds the files under `src/<dir>` (`dir` empty or ending in `/`).
fn collect_dir(src: &str, dir: &str, files: &mut Files) {
    let folder = String::from(src) + "/" + dir;
    let entries = match fs::read_dir(&folder) {
        Ok(entries) => entries,
        Err(e) => super::run::fail_io("cannot read the C++ source directory ", &folder, &e),
    };
    // The names in path order, a directory's with a `/` after it.
    let mut names: Vec<String> = Vec::new();
    for entry in entries {
        let entry = match entry {
            Ok(entry) => entry,
            Err(e) => super::run::fail_io("cannot read the C++ source directory ", &folder, &e),
        };
        let is_dir = match entry.file_type() {
            Ok(kind) => kind.is_dir(),
            Err(_) => continue,
        };
        let file_name = entry.file_name();
        let name = match file_name.to_str() {
            Some(name) if is_dir => String::from(name) + "/",
            Some(name) => String::from(name),
            None => continue,
        };
        // Insertion in path order: `sort` costs the script's compile more (bench/results.md).
        let mut at = names.len();
        while at > 0 && names[at - 1] > name {
            at -= 1;
        }
        names.insert(at, name);
    }
    for name in &names {
        let relative = String::from(dir) + name;
        if relative.ends_with("/") {
            collect_dir(src, &relative, files);
        } else if relative.ends_with(".cpp") {
            files.sources.push(relative);
        } else if relative.ends_with(".h") {
            files.headers.push(relative);
        }
    }
}

// ---- The plan file: tab-separated records, one a line ----------------------------------------

/// The plan file's first records: the family and the compiler's words.
pub fn header(tools: &Toolchain) -> String {
    let mut text = String::from("family\t") + tools.family.name() + "\ncompiler";
    add_record_fields(&mut text, &tool_command(&tools.cxx));
    text
}

/// The records of unit `u` of `UNITS`: its name and level, its sources, its compile.
pub fn add_unit(text: &mut String, u: usize, sources: &[String], level: &str, command: &Cmd) {
    *text += "unit\t";
    *text += UNITS[u].0;
    *text += "\t";
    *text += level;
    *text += "\n";
    for source in sources {
        *text += "source\t";
        *text += source;
        *text += "\n";
    }
    *text += "command";
    add_record_fields(text, command);
}

/// A record with one free-text field, for what the build chose and why.
pub fn add_note(text: &mut String, note: &str) {
    *text += "note\t";
    *text += note;
    *text += "\n";
}

/// `\t`-separated program and arguments, and the line's end.
pub fn add_record_fields(text: &mut String, cmd: &Cmd) {
    *text += "\t";
    *text += &cmd.program;
    for arg in &cmd.args {
        *text += "\t";
        *text += arg;
    }
    *text += "\n";
}
