//! MSVC from any shell: `cl.exe` and `lib.exe`, and the variables they need. Only a Windows host
//! compiles this module; the tests of this script compile it with `--cfg test` to run the search
//! against a stand-in Visual Studio on any host.

use std::env;
use std::fs;
use std::mem::ManuallyDrop;
use std::path::Path;
use std::process::Command;

use super::run::{fail, fail_io, no_compiler, path};
use super::tools::on_path;

/// Finds `cl.exe` and `lib.exe` from any shell: a Developer prompt has `cl.exe` on PATH;
/// elsewhere the newest Visual Studio with the C++ tools is asked of `vswhere.exe`, and the
/// variables its compiler needs (`INCLUDE`, `LIB`: its own folders and the newest Windows
/// SDK's) are set in this process, for the tools it runs. Returns cl.exe's path and sets
/// `lib` to lib.exe's.
pub fn find_msvc(lib: &mut String) -> String {
    if env::var_os("VCINSTALLDIR").is_some() || on_path("cl.exe") {
        return String::from("cl.exe");
    }
    let arch = match env::var("CARGO_CFG_TARGET_ARCH")
        .unwrap_or_default()
        .as_str()
    {
        "x86_64" => "x64",
        "x86" => "x86",
        "aarch64" => "arm64",
        other => fail("no MSVC tools are known for the architecture ", other),
    };
    let programs = match env::var("ProgramFiles(x86)") {
        Ok(v) => v,
        Err(_) => no_compiler("cl.exe is not on PATH and ProgramFiles(x86) is not set"),
    };
    let vswhere = path(&[
        &programs,
        "Microsoft Visual Studio",
        "Installer",
        "vswhere.exe",
    ]);
    let component = if arch == "arm64" {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let mut query = ManuallyDrop::new(Command::new(&vswhere));
    query.args([
        "-latest",
        "-products",
        "*",
        "-requires",
        component,
        "-property",
        "installationPath",
        "-utf8",
    ]);
    let install = match query.output() {
        Ok(o) if o.status.success() => first_line(&o.stdout),
        _ => String::new(),
    };
    if install.is_empty() {
        no_compiler(
            "cl.exe is not on PATH and vswhere.exe finds no Visual Studio with the C++ tools",
        );
    }
    let version_file = path(&[
        &install,
        "VC",
        "Auxiliary",
        "Build",
        "Microsoft.VCToolsVersion.default.txt",
    ]);
    let version = match fs::read(&version_file) {
        Ok(text) => first_line(&text),
        Err(e) => fail_io("cannot read ", &version_file, &e),
    };
    let tools = path(&[&install, "VC", "Tools", "MSVC", &version]);
    let bin = path(&[&tools, "bin", &format!("Host{arch}"), arch]);
    let cl = path(&[&bin, "cl.exe"]);
    if !Path::new(&cl).is_file() {
        no_compiler(&format!("Visual Studio has no {cl}"));
    }
    *lib = path(&[&bin, "lib.exe"]);

    let kits = windows_kits_root(&programs);
    let sdk = newest_sdk(&kits);
    let include = path(&[&kits, "Include", &sdk]);
    let libs = path(&[&kits, "Lib", &sdk]);
    let include_dirs = [
        path(&[&tools, "include"]),
        path(&[&include, "ucrt"]),
        path(&[&include, "um"]),
        path(&[&include, "shared"]),
    ];
    let lib_dirs = [
        path(&[&tools, "lib", arch]),
        path(&[&libs, "ucrt", arch]),
        path(&[&libs, "um", arch]),
    ];
    env::set_var("INCLUDE", include_dirs.join(";"));
    env::set_var("LIB", lib_dirs.join(";"));
    cl
}

/// The Windows 10/11 SDK's root: its default folder, else the one the registry names.
fn windows_kits_root(programs: &str) -> String {
    let default = path(&[programs, "Windows Kits", "10"]);
    if Path::new(&path(&[&default, "Include"])).is_dir() {
        return default;
    }
    let mut query = ManuallyDrop::new(Command::new("reg"));
    query.args([
        "query",
        "HKLM\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots",
        "/v",
        "KitsRoot10",
        "/reg:32",
    ]);
    let text = match query.output() {
        Ok(o) if o.status.success() => String::from_utf8_lossy(&o.stdout).into_owned(),
        _ => String::new(),
    };
    // The value's line reads `    KitsRoot10    REG_SZ    C:\Program Files (x86)\Windows Kits\10\`.
    for line in text.lines() {
        let value = line
            .trim()
            .strip_prefix("KitsRoot10")
            .and_then(|rest| rest.trim_start().strip_prefix("REG_SZ"));
        if let Some(root) = value {
            return String::from(root.trim().trim_end_matches(&['\\', '/'][..]));
        }
    }
    no_compiler("Visual Studio's compiler was found, but no Windows SDK (Windows Kits\\10)")
}

/// The newest SDK version under `kits/Include` that has the C runtime's and Windows' headers.
fn newest_sdk(kits: &str) -> String {
    let include = path(&[kits, "Include"]);
    let mut newest = String::new();
    if let Ok(entries) = fs::read_dir(&include) {
        for entry in entries.flatten() {
            let name = match entry.file_name().into_string() {
                Ok(name) => name,
                Err(_) => continue,
            };
            if name.starts_with("10.")
                && Path::new(&path(&[&include, &name, "ucrt"])).is_dir()
                && Path::new(&path(&[&include, &name, "um"])).is_dir()
                && (newest.is_empty() || version_newer(&name, &newest))
            {
                newest = name;
            }
        }
    }
    if newest.is_empty() {
        no_compiler(&format!("no Windows SDK in {include}"));
    }
    newest
}

/// True if the dotted version `a` is newer than `b`.
fn version_newer(a: &str, b: &str) -> bool {
    let mut a = a.split('.');
    let mut b = b.split('.');
    loop {
        let (x, y) = match (a.next(), b.next()) {
            (None, _) => return false,
            (Some(_), None) => return true,
            (Some(x), Some(y)) => (x.parse::<u64>().unwrap_or(0), y.parse::<u64>().unwrap_or(0)),
        };
        if x != y {
            return x > y;
        }
    }
}

/// The first line of a tool's output, without its blanks.
fn first_line(bytes: &[u8]) -> String {
    let text = String::from_utf8_lossy(bytes);
    String::from(text.lines().next().unwrap_or("").trim())
}
