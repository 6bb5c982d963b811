//! The environment as the build reads it: cargo's variables, and the user's, in `cc`'s order.

use std::env;
use std::path::Path;

/// The environment: cargo's variables (`cargo`), and the user's (`user`), whose names are kept
/// for `rerun-if-env-changed`. A test gives the variables itself.
pub struct Vars {
    /// (name, value) pairs standing in for the process's environment, in the unit tests only,
    /// so that the script itself compiles no lookup it never makes.
    #[cfg(test)]
    pub given: Option<Vec<(String, String)>>,
    /// The user's variables read, in the order first read.
    pub read: Vec<String>,
}

impl Vars {
    pub fn from_env() -> Vars {
        Vars {
            #[cfg(test)]
            given: None,
            read: Vec::new(),
        }
    }

    /// A variable that cargo sets for every build script: cargo reruns the script when it
    /// changes, so it is not tracked.
    pub fn cargo(&self, name: &str) -> Option<String> {
        #[cfg(test)]
        if let Some(given) = &self.given {
            for (n, value) in given {
                if n == name {
                    return Some(value.clone());
                }
            }
            return None;
        }
        env::var(name).ok()
    }

    /// A variable of the user's, tracked with `rerun-if-env-changed`; read as cargo's are.
    pub fn user(&mut self, name: &str) -> Option<String> {
        for read in &self.read {
            if read == name {
                return self.cargo(name);
            }
        }
        self.read.push(String::from(name));
        self.cargo(name)
    }
}

pub fn required(vars: &Vars, name: &str) -> String {
    match vars.cargo(name) {
        Some(v) => v,
        None => super::run::fail("cargo did not set ", name),
    }
}

/// The names of a per-target variable, the most specific first, as `cc` reads them:
/// `NAME_<target>`, `NAME_<target with _ for ->`, `HOST_NAME` (`TARGET_NAME` when the target is
/// not the host, never for a proc macro), `NAME`.
pub fn var_names(name: &str, host: &str, target: &str) -> [String; 4] {
    let scope = if host == target { "HOST" } else { "TARGET" };
    [
        String::from(name) + "_" + target,
        String::from(name) + "_" + &underscored(target),
        String::from(scope) + "_" + name,
        String::from(name),
    ]
}

/// `text` with every `-` replaced by `_`: joined by hand, as `str::replace` costs the script's
/// compile more (bench/results.md).
fn underscored(text: &str) -> String {
    let parts = split_at(text, b'-');
    let mut out = parts[0].clone();
    for at in 1..parts.len() {
        out += "_";
        out += &parts[at];
    }
    out
}

/// Adds the words of `text`, split at ASCII whitespace: a loop, as `split_ascii_whitespace`
/// costs the script's compile more (bench/results.md).
pub fn add_words(words: &mut Vec<String>, text: &str) {
    let bytes = text.as_bytes();
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at].is_ascii_whitespace() {
            at += 1;
            continue;
        }
        let begin = at;
        while at < bytes.len() && !bytes[at].is_ascii_whitespace() {
            at += 1;
        }
        words.push(String::from(&text[begin..at]));
    }
}

/// A tool variable (`CXX`, `AR`): the first of `var_names` that is set and not blank.
pub fn tool_var(vars: &mut Vars, name: &str, host: &str, target: &str) -> Option<String> {
    for candidate in &var_names(name, host, target) {
        if let Some(v) = vars.user(candidate) {
            if !v.trim().is_empty() {
                return Some(v);
            }
        }
    }
    None
}

/// The first of `var_names` that is set, even if empty (`CXXSTDLIB=` links nothing).
pub fn first_var(vars: &mut Vars, name: &str, host: &str, target: &str) -> Option<String> {
    for candidate in &var_names(name, host, target) {
        if let Some(v) = vars.user(candidate) {
            return Some(v);
        }
    }
    None
}

/// A flags variable (`CXXFLAGS`): the words of every one of `var_names` that is set, the most
/// general first, so that a more specific variable's flags come later and win. The names are
/// walked back by index: a reversed iterator costs the script's compile more (bench/results.md).
pub fn flags_var(vars: &mut Vars, name: &str, host: &str, target: &str) -> Vec<String> {
    let mut flags = Vec::new();
    let names = var_names(name, host, target);
    let mut at = names.len();
    while at > 0 {
        at -= 1;
        if let Some(v) = vars.user(&names[at]) {
            add_words(&mut flags, &v);
        }
    }
    flags
}

/// What cargo says of this build, and how the profile asks the core to be compiled.
pub struct Build {
    pub out_dir: String,
    pub host: String,
    pub target: String,
    /// Cargo's `CARGO_CFG_TARGET_OS` and `CARGO_CFG_TARGET_ENV` (`msvc`, `gnu`...); only a
    /// Windows host has MSVC, so only there is the environment read.
    pub os: String,
    #[cfg(any(windows, test))]
    pub target_env: String,
    pub settings: Settings,
}

/// What shapes each compile command.
pub struct Settings {
    /// Cargo's `OPT_LEVEL` as spelled: 0, 1, 2, 3, s or z.
    pub level: String,
    /// Cargo's `DEBUG`: debug info wanted.
    pub debug: bool,
    /// The level, debug info and the position-independence default are added; not with
    /// `CRATE_CC_NO_DEFAULTS` set, whose user gives them in `CXXFLAGS`.
    pub defaults: bool,
    /// Windows DLLs need no position-independent code.
    pub windows: bool,
    /// How many compilers may run at once (cargo's `NUM_JOBS`).
    pub jobs: usize,
    /// (from, to) path prefixes the compiler rewrites in what it writes (`path_maps`).
    pub path_maps: Vec<(String, String)>,
}

pub fn read_build(vars: &mut Vars) -> Result<Build, String> {
    let out_dir = required(vars, "OUT_DIR");
    let host = required(vars, "HOST");
    let target = match vars.cargo("TARGET") {
        Some(target) => target,
        None => host.clone(),
    };
    let os = vars.cargo("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let level = match vars.cargo("OPT_LEVEL") {
        Some(level) => level,
        None => String::from("0"),
    };
    if super::tools::Family::Gnu.level_flag(&level).is_none() {
        return Err(format!(
            "OPT_LEVEL is `{level}`, not one of 0, 1, 2, 3, s, z"
        ));
    }
    let jobs = match vars.cargo("NUM_JOBS").unwrap_or_default().parse::<usize>() {
        Ok(n) if n > 0 => n,
        _ => 1,
    };
    let package = vars.cargo("CARGO_PKG_NAME").unwrap_or_default()
        + "-"
        + &vars.cargo("CARGO_PKG_VERSION").unwrap_or_default();
    let path_maps = path_maps(
        &vars.cargo("CARGO_ENCODED_RUSTFLAGS").unwrap_or_default(),
        trims_objects(&vars.cargo("CARGO_TRIM_PATHS").unwrap_or_default()),
        &required(vars, "CARGO_MANIFEST_DIR"),
        &out_dir,
        &package,
    );
    let settings = Settings {
        level,
        debug: is_debug(&vars.cargo("DEBUG").unwrap_or_default()),
        defaults: vars.user("CRATE_CC_NO_DEFAULTS").is_none(),
        windows: os == "windows",
        jobs,
        path_maps,
    };
    Ok(Build {
        out_dir,
        host,
        target,
        #[cfg(any(windows, test))]
        target_env: vars.cargo("CARGO_CFG_TARGET_ENV").unwrap_or_default(),
        os,
        settings,
    })
}

/// Adds the mapping of `dir` to `to` unless a mapping of `maps` covers `dir` already: its `from`
/// is a prefix of whole path components, as rustc reads it.
fn add_unless_covered(maps: &mut Vec<(String, String)>, dir: &str, to: String) {
    for (from, _) in maps.iter() {
        if Path::new(dir).starts_with(from) {
            return;
        }
    }
    maps.push((String::from(dir), to));
}

/// The parts of `text` between the bytes `separator`: a loop, as `str::split` costs the
/// script's compile more, and owned parts share the script's one list of strings
/// (bench/results.md).
pub fn split_at(text: &str, separator: u8) -> Vec<String> {
    let mut parts = Vec::new();
    let mut begin = 0;
    let bytes = text.as_bytes();
    for at in 0..bytes.len() {
        if bytes[at] == separator {
            parts.push(String::from(&text[begin..at]));
            begin = at + 1;
        }
    }
    // Text is sliced by `a..b` ranges only: each kind of range compiles its own indexing.
    parts.push(String::from(&text[begin..text.len()]));
    parts
}

/// Cargo's `DEBUG` is `true` or `false`; newer cargo also spells no debug info `0` or `none`.
pub fn is_debug(value: &str) -> bool {
    !matches!(value, "" | "false" | "0" | "none")
}

/// Whether cargo's trim-paths setting (`CARGO_TRIM_PATHS`: `all`, `none`, or a list of
/// `diagnostics`, `macro`, `object`) asks for paths trimmed in objects or in `file!()`.
pub fn trims_objects(value: &str) -> bool {
    for scope in &split_at(value, b',') {
        if matches!(scope.as_str(), "all" | "true" | "object" | "macro") {
            return true;
        }
    }
    false
}

/// The path prefixes the compiler is to rewrite, as rustc rewrites its own: the
/// `--remap-path-prefix` mappings of rustc's flags (`CARGO_ENCODED_RUSTFLAGS`, words split by
/// 0x1f), in order, each split at its last `=` as rustc splits it. When any is given or cargo
/// trims paths, the package's folder and then `OUT_DIR`, unless a mapping already covers it,
/// are mapped too (to `<name>-<version>` and `<name>-<version>/out`), so that the objects hold
/// no path of the machine's. A mapping whose first part holds a `=`, which the compilers'
/// `-ffile-prefix-map` cannot take, is left out with a warning.
pub fn path_maps(
    rustflags: &str,
    trim: bool,
    package_dir: &str,
    out_dir: &str,
    package: &str,
) -> Vec<(String, String)> {
    let mut maps = Vec::new();
    let words = split_at(rustflags, 0x1f);
    for i in 0..words.len() {
        let value = if words[i] == "--remap-path-prefix" && i + 1 < words.len() {
            words[i + 1].as_str()
        } else {
            match words[i].strip_prefix("--remap-path-prefix=") {
                Some(value) => value,
                None => continue,
            }
        };
        // rustc splits at the last `=`.
        let mut at = value.len();
        while at > 0 && value.as_bytes()[at - 1] != b'=' {
            at -= 1;
        }
        if at > 0 {
            let (from, to) = (&value[0..at - 1], &value[at..value.len()]);
            if super::tools::contains(from.as_bytes(), b"=") {
                super::run::warn(
                    &(String::from("--remap-path-prefix=")
                        + value
                        + " is not passed to the C++ compiler: its -ffile-prefix-map cannot \
                           take a `=` in the path"),
                );
            } else {
                maps.push((String::from(from), String::from(to)));
            }
        }
    }
    if maps.is_empty() && !trim {
        return maps;
    }
    add_unless_covered(&mut maps, package_dir, String::from(package));
    add_unless_covered(&mut maps, out_dir, String::from(package) + "/out");
    maps
}
