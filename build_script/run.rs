//! Running the commands, the files they read and write, and the messages to cargo.

use std::fs;
use std::mem::ManuallyDrop;
use std::process::{Child, Command, Stdio};

use super::commands::{
    add_all, archive_command, archive_name, compile_command, shown, tool_command, Cmd,
};
use super::plan::{self, UNITS};
use super::tools::{self, Family, Toolchain};
use super::vars::{split_at, Build};

/// Compiles the core's units and returns their objects in archive order; `plan_text` gets the
/// plan's header and unit records. With no compiler named, clang++ is tried first
/// (`tools::tries_clang_first`) and `c++` compiles if the trial fails; a failure other than
/// "not clang 14 or newer" is said in a warning.
pub fn compile_core(
    tools: &mut Toolchain,
    build: &Build,
    files: &[String],
    src: &str,
    plan_text: &mut String,
) -> Vec<String> {
    let settings = &build.settings;
    let mut notes = String::new();
    if tools::tries_clang_first(tools.defaulted, &build.os) && tools::on_path("clang++") {
        let fallback = std::mem::replace(&mut tools.cxx, tools::clang_trial(&tools.rustc_wrapper));
        let family = std::mem::replace(&mut tools.family, Family::Clang);
        let mut text = plan::header(tools);
        match compile_units(tools, build, files, src, true, &mut text) {
            Ok(objects) => {
                *plan_text = text;
                return objects;
            }
            Err(Failure::Failed(failures)) if tools::is_not_new_clang(&failures) => {
                plan::add_note(
                    &mut notes,
                    "clang++ is not clang 14 or newer: c++ compiles the core",
                );
            }
            Err(failure) => {
                let note = format!(
                    "clang++ was tried first, as no CXX is set, and failed ({}): \
                     c++ compiles the core instead",
                    failure.first_error()
                );
                warn(&note);
                plan::add_note(&mut notes, &note);
            }
        }
        tools.cxx = fallback;
        tools.family = family;
    }
    // Only -Oz tells clang from g++, so only then is the compiler asked.
    let gnu_at_z = matches!(tools.family, Family::Gnu) && settings.level == "z";
    if gnu_at_z && probe_is_clang(tools, build) {
        tools.family = Family::Clang;
    }
    if tools::lacks_pic(tools, settings) {
        warn(
            "CRATE_CC_NO_DEFAULTS is set and no flag asks for -fPIC: unless the compiler makes \
             position-independent code by default, linking the plug-in fails with a relocation \
             error (\"recompile with -fPIC\"); add -fPIC to CXXFLAGS",
        );
    }
    *plan_text = plan::header(tools);
    *plan_text += &notes;
    match compile_units(tools, build, files, src, false, plan_text) {
        Ok(objects) => objects,
        Err(Failure::NotRun(e)) => no_compiler(&e),
        Err(Failure::Failed(failures)) => {
            let mut messages = String::new();
            for failure in &failures {
                messages += failure;
            }
            fail("compiling the C++ core failed:", &messages)
        }
    }
}

/// Why the units did not compile: a compiler that could not be started, or the messages of
/// each unit that failed.
enum Failure {
    NotRun(String),
    Failed(Vec<String>),
}

impl Failure {
    /// The line that says what went wrong first: the first that names an error, else the first.
    fn first_error(&self) -> String {
        let failures = match self {
            Failure::NotRun(e) => return e.clone(),
            Failure::Failed(failures) => failures,
        };
        let lines = match failures.first() {
            Some(messages) => lines_of(messages),
            None => Vec::new(),
        };
        for line in &lines {
            if tools::contains(line.as_bytes(), b"error") {
                return line.clone();
            }
        }
        match lines.first() {
            Some(line) => line.clone(),
            None => String::new(),
        }
    }
}

/// Compiles every unit of `UNITS`, as many at once as cargo grants jobs, each compiler's
/// messages kept in `<unit>.log` in `OUT_DIR`; adds each unit's records to `plan_text`. A
/// trial's messages stay to itself if it fails.
fn compile_units(
    tools: &Toolchain,
    build: &Build,
    files: &[String],
    src: &str,
    trial: bool,
    plan_text: &mut String,
) -> Result<Vec<String>, Failure> {
    let settings = &build.settings;
    let mut children: Vec<ManuallyDrop<Child>> = Vec::new();
    let mut logs: Vec<String> = Vec::new();
    let mut objects: Vec<String> = Vec::new();
    let mut failures = Vec::new();
    let mut waited = 0;
    for u in 0..UNITS.len() {
        let stem = path(&[&build.out_dir, UNITS[u].0]);
        let unit = stem.clone() + ".cpp";
        let object = stem.clone() + tools.family.object_suffix();
        let log = stem.clone() + ".log";
        let sources = plan::unit_sources(files, UNITS, u);
        write_file(&unit, &plan::unit_text(&sources, trial));
        let cmd = compile_command(tools, settings, src, &unit, &object, trial);
        plan::add_unit(plan_text, u, &sources, &settings.level, &cmd);
        // The log's two handles move into the command, which is never dropped: as files they are
        // never dropped here either, as their drop costs the script's compile more
        // (bench/results.md).
        let output = match fs::File::create(&log) {
            Ok(file) => ManuallyDrop::new(file),
            Err(e) => fail_io("cannot write ", &log, &e),
        };
        let errors = match output.try_clone() {
            Ok(file) => ManuallyDrop::new(file),
            Err(e) => fail_io("cannot write ", &log, &e),
        };
        let mut command = command(&cmd);
        command.stdout(Stdio::from(ManuallyDrop::into_inner(output)));
        command.stderr(Stdio::from(ManuallyDrop::into_inner(errors)));
        match command.spawn() {
            Ok(child) => children.push(ManuallyDrop::new(child)),
            Err(e) => {
                return Err(Failure::NotRun(format!(
                    "cannot run `{}`: {e}",
                    shown(&cmd)
                )))
            }
        }
        logs.push(log);
        objects.push(object);
        if children.len() - waited >= settings.jobs {
            wait_for(&mut children[waited], &logs[waited], &mut failures);
            waited += 1;
        }
    }
    while waited < children.len() {
        wait_for(&mut children[waited], &logs[waited], &mut failures);
        waited += 1;
    }
    if !failures.is_empty() {
        return Err(Failure::Failed(failures));
    }
    for u in 0..UNITS.len() {
        let unit_name = String::from(UNITS[u].0) + ".cpp";
        print!("{}", warning_lines(&read_text(&logs[u]), &unit_name));
    }
    Ok(objects)
}

/// Waits for a compiler; a failure, with its messages, is added to `failures`.
fn wait_for(child: &mut Child, log: &str, failures: &mut Vec<String>) {
    let outcome = match child.wait() {
        Ok(status) if status.success() => return,
        Ok(status) => format!("{status}"),
        Err(e) => format!("{e}"),
    };
    failures.push(format!("\n{log} ({outcome}):\n{}", read_text(log)));
}

/// The `cargo:warning` lines of a compile's messages, less cl's echo of the unit's name.
pub fn warning_lines(messages: &str, unit_name: &str) -> String {
    let mut lines = String::new();
    for line in &lines_of(messages) {
        if line != unit_name {
            lines += "cargo:warning=";
            lines += line;
            lines += "\n";
        }
    }
    lines
}

/// The lines of `text` that are not blank, without the blanks at their ends.
fn lines_of(text: &str) -> Vec<String> {
    let mut lines = Vec::new();
    for line in &split_at(text, b'\n') {
        let line = line.trim_end();
        if !line.is_empty() {
            lines.push(String::from(line));
        }
    }
    lines
}

/// Asks a GCC-like compiler's preprocessor whether it is clang.
fn probe_is_clang(tools: &Toolchain, build: &Build) -> bool {
    let probe = path(&[&build.out_dir, "vantor_probe.cpp"]);
    write_file(&probe, "#ifdef __clang__\nvantor_is_clang\n#endif\n");
    let mut cmd = tool_command(&tools.cxx);
    add_all(&mut cmd.args, &tools.flags);
    cmd.args.push(String::from("-E"));
    cmd.args.push(probe);
    match command(&cmd).output() {
        Ok(o) => tools::contains(&o.stdout, b"vantor_is_clang"),
        Err(e) => no_compiler(&format!("cannot run `{}`: {e}", shown(&cmd))),
    }
}

/// Archives the objects in `OUT_DIR` and adds the archiver's record to `plan_text`.
pub fn archive(tools: &Toolchain, build: &Build, objects: &[String], plan_text: &mut String) {
    let archive = path(&[&build.out_dir, &archive_name(&tools.family)]);
    let cmd = archive_command(tools, &archive, objects, tools::is_apple(&build.host));
    *plan_text += "archive";
    plan::add_record_fields(plan_text, &cmd);
    // For a replay of the plan: the compiler's word that is a wrapper, each level's flag.
    if !tools.cxx.wrapper.is_empty() {
        *plan_text += "wrapper\t";
        *plan_text += &tools.cxx.wrapper;
        *plan_text += "\n";
    }
    for &level in tools::LEVELS {
        if let Some(flag) = tools.family.level_flag(level) {
            *plan_text += "level-flag\t";
            *plan_text += level;
            *plan_text += "\t";
            *plan_text += flag;
            *plan_text += "\n";
        }
    }
    let _ = fs::remove_file(&archive);
    match command(&cmd).status() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(
            "archiving the C++ core failed: ",
            &format!("`{}`: {s}", shown(&cmd)),
        ),
        Err(e) => fail_io("cannot run the archiver ", &shown(&cmd), &e),
    }
}

/// The command to run. Commands are never dropped: the script ends soon after, and their drop
/// (a map of environment changes) costs the script's compile more (bench/results.md).
fn command(cmd: &Cmd) -> ManuallyDrop<Command> {
    let mut command = ManuallyDrop::new(Command::new(&cmd.program));
    for arg in &cmd.args {
        command.arg(arg);
    }
    for (name, value) in &cmd.env {
        command.env(name, value);
    }
    command
}

// ---- Files ----------------------------------------------------------------------------------

/// The host's path separator, as text: pushing the `char` would compile its UTF-8 encoding.
const SEPARATOR: &str = if cfg!(windows) { "\\" } else { "/" };

/// The parts joined with the host's path separator.
pub fn path(parts: &[&str]) -> String {
    let mut joined = String::new();
    for part in parts {
        if !joined.is_empty() {
            joined += SEPARATOR;
        }
        joined += part;
    }
    joined
}

pub fn write_file(file: &str, text: &str) {
    if let Err(e) = fs::write(file, text) {
        fail_io("cannot write ", file, &e);
    }
}

fn read_text(file: &str) -> String {
    match fs::read(file) {
        Ok(bytes) => String::from_utf8_lossy(&bytes).into_owned(),
        Err(_) => String::new(),
    }
}

// ---- Messages -------------------------------------------------------------------------------

/// Prints one `cargo:` instruction.
pub fn emit(key: &str, value: &str) {
    println!("cargo:{key}{value}");
}

/// A warning that cargo shows.
pub fn warn(message: &str) {
    emit("warning=", message);
}

/// Ends the build script with a message that cargo shows (no panic: a backtrace would only
/// hide it).
pub fn fail(what: &str, detail: &str) -> ! {
    eprintln!("error: {what}{detail}");
    std::process::exit(1)
}

pub fn fail_io(what: &str, subject: &str, e: &std::io::Error) -> ! {
    fail(what, &format!("{subject}: {e}"))
}

/// Ends the build when no C++ compiler can be run, saying what to install.
pub fn no_compiler(detail: &str) -> ! {
    eprintln!(
        "error: vantor-macros needs a C++20 compiler to build its core, and none could be run
  ({detail}).
Install one:
  Debian, Ubuntu: apt install g++
  Fedora:         dnf install gcc-c++
  Alpine:         apk add g++
  macOS:          xcode-select --install
  Windows:        Visual Studio Build Tools with \"Desktop development with C++\", or MinGW-w64
or set CXX to the compiler to use, e.g. CXX=clang++ (a wrapper works too: CXX=\"ccache g++\")."
    );
    std::process::exit(1)
}
