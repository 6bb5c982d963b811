//! The commands, built as plain data apart from running them.

use super::tools::{Family, Tool, Toolchain};
use super::vars::Settings;

/// The archive's name for the linker: `libvantor_core.a`, `vantor_core.lib` with cl.
pub const LIB_NAME: &str = "vantor_core";

/// A command as plain data: the program, its arguments, and (name, value) settings of its
/// environment.
pub struct Cmd {
    pub program: String,
    pub args: Vec<String>,
    pub env: Vec<(String, String)>,
}

/// The tool's own words: its wrapper (if any), program and arguments.
pub fn tool_command(tool: &Tool) -> Cmd {
    let mut cmd = Cmd {
        program: tool.program.clone(),
        args: Vec::new(),
        env: Vec::new(),
    };
    if !tool.wrapper.is_empty() {
        cmd.program = tool.wrapper.clone();
        cmd.args.push(tool.program.clone());
    }
    add_all(&mut cmd.args, &tool.args);
    cmd
}

/// The compile of one unit, in `cc`'s order: the defaults (level, debug info, position
/// independence), the path mappings, the user's flags (which may add mappings of their own,
/// the later winning), the include path, then what the core needs. A trial
/// (`tries_clang_first`) stops at its first error.
pub fn compile_command(
    tools: &Toolchain,
    settings: &Settings,
    src: &str,
    unit: &str,
    object: &str,
    trial: bool,
) -> Cmd {
    let family = &tools.family;
    let mut cmd = tool_command(&tools.cxx);
    if settings.defaults {
        if let Some(flag) = family.level_flag(&settings.level) {
            add_all(&mut cmd.args, &[flag]);
        }
        if settings.debug {
            add_all(&mut cmd.args, &[family.debug_flag()]);
        }
        add_all(&mut cmd.args, family.default_flags(settings.windows));
    }
    for (from, to) in &settings.path_maps {
        if let Some(flag) = family.path_map_flag(from, to) {
            cmd.args.push(flag);
        }
    }
    add_all(&mut cmd.args, &tools.flags);
    add_all(&mut cmd.args, &[family.include_flag(), src]);
    add_all(&mut cmd.args, family.core_flags());
    match family {
        #[cfg(any(windows, test))]
        Family::Msvc => {
            add_all(&mut cmd.args, &["/c", unit]);
            cmd.args.push(String::from("/Fo") + object);
        }
        _ => {
            if trial {
                add_all(&mut cmd.args, &["-Wfatal-errors"]);
            }
            add_all(&mut cmd.args, &["-c", unit, "-o", object]);
        }
    }
    cmd
}

pub fn archive_name(family: &Family) -> String {
    match family {
        #[cfg(any(windows, test))]
        Family::Msvc => String::from(LIB_NAME) + ".lib",
        _ => String::from("lib") + LIB_NAME + ".a",
    }
}

/// The archive of the objects, deterministic: GNU and LLVM `ar` take `D` (no dates, owners or
/// modes); Apple's `ar` takes none and reads `ZERO_AR_DATE` instead.
pub fn archive_command(tools: &Toolchain, archive: &str, objects: &[String], apple: bool) -> Cmd {
    let mut cmd = tool_command(&tools.ar);
    match tools.family {
        #[cfg(any(windows, test))]
        Family::Msvc => {
            cmd.args.push(String::from("/NOLOGO"));
            cmd.args.push(String::from("/OUT:") + archive);
        }
        _ if apple => {
            add_all(&mut cmd.args, &["crs", archive]);
            cmd.env
                .push((String::from("ZERO_AR_DATE"), String::from("1")));
        }
        _ => add_all(&mut cmd.args, &["crsD", archive]),
    }
    add_all(&mut cmd.args, objects);
    cmd
}

/// The command as a shell line, for messages.
pub fn shown(cmd: &Cmd) -> String {
    let mut line = cmd.program.clone();
    for arg in &cmd.args {
        line += " ";
        line += arg;
    }
    line
}

/// Adds a copy of each of `items` (`&str`s or `String`s): a loop, as `extend_from_slice` and
/// `extend` cost the script's compile more (bench/results.md).
pub fn add_all<T: AsRef<str>>(list: &mut Vec<String>, items: &[T]) {
    for item in items {
        list.push(String::from(item.as_ref()));
    }
}
